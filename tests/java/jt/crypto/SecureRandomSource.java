package jt.crypto;

import java.security.SecureRandom;

/**
 * SecureRandom fills arrays, keeps bounded values in bounds, and no seed makes two generators
 * give the same values.
 */
public class SecureRandomSource {
    public static void main(String[] args) throws Exception {
        SecureRandom r = new SecureRandom();
        byte[] b = new byte[64];
        r.nextBytes(b);
        int zeros = 0;
        for (int i = 0; i < b.length; i++) {
            if (b[i] == 0) {
                zeros++;
            }
        }
        System.out.println(zeros < 16); // expect: true
        boolean inRange = true;
        for (int i = 0; i < 1000; i++) {
            int v = r.nextInt(10);
            double d = r.nextDouble();
            float f = r.nextFloat();
            inRange &= v >= 0 && v < 10 && d >= 0 && d < 1 && f >= 0 && f < 1;
        }
        System.out.println(inRange); // expect: true
        int agree = 0;
        for (int i = 0; i < 8; i++) {
            SecureRandom a = new SecureRandom(new byte[] {1, 2, 3});
            SecureRandom c = new SecureRandom();
            a.setSeed(7L);
            c.setSeed(7L);
            if (a.nextLong() == c.nextLong()) {
                agree++;
            }
        }
        System.out.println(agree); // expect: 0
        System.out.println(r.generateSeed(7).length); // expect: 7
        try {
            SecureRandom.getInstance(null);
        } catch (NullPointerException e) {
            System.out.println(Hex.name(e)); // expect: java.lang.NullPointerException
        }
    }
}
