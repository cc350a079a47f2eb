package jt.big;

import java.math.BigInteger;
import java.util.Random;

/**
 * Every arithmetic and bit operation on random values of up to about 300 bits (a fixed
 * seed): the host JDK's BigInteger is the reference, so the digests of the results must
 * agree wherever the program runs.
 */
public class RandomOps {
    static Random random = new Random(20240531L);

    static BigInteger value() {
        int bytes = 1 + random.nextInt(38);
        byte[] magnitude = new byte[bytes];
        random.nextBytes(magnitude);
        int signum = random.nextInt(5) == 0 ? 0 : (random.nextBoolean() ? 1 : -1);
        if (signum == 0) {
            return BigInteger.ZERO;
        }
        return new BigInteger(signum, magnitude);
    }

    static int digest = 17;

    static void record(BigInteger v) {
        digest = 31 * digest + v.toString(16).hashCode();
    }

    static void record(int v) {
        digest = 31 * digest + v;
    }

    public static void main(String[] args) {
        int[] digests = new int[8];
        for (int round = 0; round < 200; round++) {
            BigInteger a = value();
            BigInteger b = value();
            digest = digests[0];
            record(a.add(b));
            record(a.subtract(b));
            record(a.multiply(b));
            record(a.compareTo(b));
            digests[0] = digest;

            digest = digests[1];
            if (b.signum() != 0) {
                record(a.divide(b));
                record(a.remainder(b));
                record(a.mod(b.abs()));
            }
            digests[1] = digest;

            digest = digests[2];
            record(a.and(b));
            record(a.or(b));
            record(a.xor(b));
            record(a.andNot(b));
            record(a.not());
            record(a.bitLength());
            record(a.bitCount());
            digests[2] = digest;

            digest = digests[3];
            int n = random.nextInt(200);
            record(a.shiftLeft(n));
            record(a.shiftRight(n));
            record(a.testBit(n) ? 1 : 0);
            record(a.getLowestSetBit());
            digests[3] = digest;

            digest = digests[4];
            record(a.gcd(b));
            record(a.pow(random.nextInt(6)));
            digests[4] = digest;

            digest = digests[5];
            BigInteger m = b.abs().add(BigInteger.ONE);
            record(a.modPow(b.abs(), m));
            try {
                record(a.modInverse(m));
            } catch (ArithmeticException e) {
                record(-1);
            }
            digests[5] = digest;

            digest = digests[6];
            int radix = 2 + random.nextInt(35);
            String text = a.toString(radix);
            record(text.hashCode());
            record(new BigInteger(text, radix).equals(a) ? 1 : 0);
            record(new BigInteger(a.toByteArray()).equals(a) ? 1 : 0);
            digests[6] = digest;

            digest = digests[7];
            record((int) a.longValue());
            record(a.intValue());
            record(a.signum());
            digests[7] = digest;
        }
        for (int k = 0; k < digests.length; k++) {
            System.out.println(k + " " + digests[k]);
        }
        // expect: 0 -1256822074
        // expect: 1 1838080630
        // expect: 2 647389215
        // expect: 3 936825911
        // expect: 4 -382526075
        // expect: 5 -672658993
        // expect: 6 1855337572
        // expect: 7 1072015855
    }
}
