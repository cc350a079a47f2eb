package jt.big;

import java.math.BigInteger;

/**
 * BigInteger arithmetic: signs of quotients and remainders, mod, pow, gcd, modPow and
 * modInverse with their failures, comparisons, text in radixes and the two's-complement
 * byte forms of computed values.
 */
public class Arith {
    static BigInteger big(String s) {
        return new BigInteger(s);
    }

    static String name(Throwable t) {
        return t.getClass().getName();
    }

    static String bytes(BigInteger b) {
        byte[] v = b.toByteArray();
        StringBuffer out = new StringBuffer();
        for (int i = 0; i < v.length; i++) {
            out.append(' ').append(v[i]);
        }
        return out.toString().trim();
    }

    public static void main(String[] args) {
        BigInteger a = big("123456789012345678901234567890");
        BigInteger b = big("-987654321098765432109876543210");
        System.out.println(a.add(b)); // expect: -864197532086419753208641975320
        System.out.println(a.subtract(b)); // expect: 1111111110111111111011111111100
        System.out.println(a.multiply(b)); // expect: -121932631137021795226185032733622923332237463801111263526900
        System.out.println(b.divide(a) + " " + b.remainder(a)); // expect: -8 -9000000000900000000090
        System.out.println(b.mod(a) + " " + a.negate().mod(big("7"))); // expect: 123456780012345678001234567800 0

        int[][] signs = { {7, 2}, {-7, 2}, {7, -2}, {-7, -2} };
        for (int i = 0; i < signs.length; i++) {
            BigInteger x = BigInteger.valueOf(signs[i][0]);
            BigInteger y = BigInteger.valueOf(signs[i][1]);
            BigInteger[] qr = x.divideAndRemainder(y);
            System.out.println(x + "/" + y + " = " + qr[0] + " r " + qr[1] + " mod " + x.mod(y.abs()));
        }
        // expect: 7/2 = 3 r 1 mod 1
        // expect: -7/2 = -3 r -1 mod 1
        // expect: 7/-2 = -3 r 1 mod 1
        // expect: -7/-2 = 3 r -1 mod 1

        System.out.println(big("2").pow(100) + " " + big("-3").pow(5) + " " + big("0").pow(0)); // expect: 1267650600228229401496703205376 -243 1
        System.out.println(big("12").gcd(big("-18")) + " " + big("0").gcd(big("0")) + " " + big("0").gcd(big("-5"))); // expect: 6 0 5
        System.out.println(big("4").modPow(big("13"), big("497")) + " " + big("-2").modPow(big("3"), big("5")) + " " + big("3").modPow(big("-1"), big("7"))); // expect: 445 2 5
        System.out.println(big("3").modInverse(big("7")) + " " + big("-3").modInverse(big("7")) + " " + big("10").modInverse(big("1"))); // expect: 5 2 0
        try {
            big("2").modInverse(big("4"));
        } catch (ArithmeticException e) {
            System.out.println(name(e)); // expect: java.lang.ArithmeticException
        }
        try {
            a.divide(BigInteger.ZERO);
        } catch (ArithmeticException e) {
            System.out.println(name(e)); // expect: java.lang.ArithmeticException
        }
        try {
            a.mod(big("-5"));
        } catch (ArithmeticException e) {
            System.out.println(name(e)); // expect: java.lang.ArithmeticException
        }
        try {
            a.pow(-1);
        } catch (ArithmeticException e) {
            System.out.println(name(e)); // expect: java.lang.ArithmeticException
        }

        System.out.println(a.compareTo(b) + " " + b.compareTo(a) + " " + a.compareTo(big("123456789012345678901234567890"))); // expect: 1 -1 0
        System.out.println(a.equals(big("123456789012345678901234567890")) + " " + a.equals("x") + " " + a.max(b).equals(a) + " " + a.min(b).equals(b)); // expect: true false true true
        System.out.println(a.signum() + " " + b.signum() + " " + BigInteger.ZERO.signum() + " " + b.abs()); // expect: 1 -1 0 987654321098765432109876543210

        System.out.println(big("255").toString(16) + " " + big("-255").toString(2) + " " + big("35").toString(36) + " " + big("100").toString(99)); // expect: ff -11111111 z 100
        System.out.println(new BigInteger("-ff", 16) + " " + new BigInteger("zz", 36) + " " + new BigInteger("+101", 2)); // expect: -255 1295 5
        try {
            new BigInteger("12a");
        } catch (NumberFormatException e) {
            System.out.println(name(e)); // expect: java.lang.NumberFormatException
        }
        try {
            new BigInteger("-");
        } catch (NumberFormatException e) {
            System.out.println(name(e)); // expect: java.lang.NumberFormatException
        }

        System.out.println(bytes(big("-128").add(BigInteger.ZERO)) + " | " + bytes(big("128").add(BigInteger.ZERO)) + " | " + bytes(big("-129").add(BigInteger.ZERO))); // expect: -128 | 0 -128 | -1 127
        System.out.println(bytes(big("255").add(BigInteger.ZERO)) + " | " + bytes(big("0").add(BigInteger.ZERO)) + " | " + bytes(big("65536").negate())); // expect: 0 -1 | 0 | -1 0 0
        System.out.println(new BigInteger(new byte[] {-1, -1}) + " " + new BigInteger(new byte[] {0, -128}) + " " + new BigInteger(1, new byte[] {-1}) + " " + new BigInteger(-1, new byte[] {1, 0})); // expect: -1 128 255 -256
        try {
            new BigInteger(new byte[0]);
        } catch (NumberFormatException e) {
            System.out.println(name(e)); // expect: java.lang.NumberFormatException
        }
        try {
            new BigInteger(0, new byte[] {1});
        } catch (NumberFormatException e) {
            System.out.println(name(e)); // expect: java.lang.NumberFormatException
        }

        BigInteger big = big("98765432109876543210");
        System.out.println(big.longValue() + " " + big.intValue() + " " + big("-1").longValue() + " " + BigInteger.valueOf(Long.MIN_VALUE)); // expect: 6531711741328785130 -450461974 -1 -9223372036854775808
        System.out.println(big("12345678901234567890").doubleValue() + " " + big("-3").floatValue()); // expect: 1.2345678901234567E19 -3.0
        System.out.println(big("1").isProbablePrime(10) + " " + big("37").isProbablePrime(10) + " " + big("561").isProbablePrime(10) + " " + big("2305843009213693951").isProbablePrime(10)); // expect: false true false true
        System.out.println(BigInteger.ONE.add(BigInteger.TEN).add(BigInteger.valueOf(2))); // expect: 13
    }
}
