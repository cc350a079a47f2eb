package java.math;

import vqx.vm.Big;

/**
 * An immutable integer of any size. v is the value in two's complement, most
 * significant byte first, never empty, in whatever form it was made (the
 * natives return the shortest form, valueOf keeps all eight bytes of the
 * long); sign is computed from v once. The arithmetic is done by vqx.vm.Big.
 */
public class BigInteger extends Number implements Comparable<BigInteger> {
    public static final BigInteger ZERO = valueOf(0);
    public static final BigInteger ONE = valueOf(1);
    public static final BigInteger TWO = valueOf(2);
    public static final BigInteger TEN = valueOf(10);

    private static final int ADD = 1;
    private static final int SUBTRACT = 2;
    private static final int MULTIPLY = 3;
    private static final int DIVIDE = 4;
    private static final int REMAINDER = 5;
    private static final int MOD = 6;
    private static final int AND = 7;
    private static final int OR = 8;
    private static final int XOR = 9;
    private static final int GCD = 10;
    private static final int AND_NOT = 11;
    private static final int POW = 12;
    private static final int MOD_INVERSE = 13;

    private static final int[] SMALL_PRIMES = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};

    private final byte[] v;
    private final int sign;

    /** Takes the array as it is; null or empty is zero. */
    private BigInteger(byte[] v, boolean owned) {
        if (v == null || v.length == 0) {
            v = new byte[1];
        }
        this.v = v;
        this.sign = computeSign(v);
    }

    public BigInteger(String val, int radix) {
        this(parse(val, radix), true);
    }

    public BigInteger(String val) {
        this(val, 10);
    }

    public BigInteger(byte[] val) {
        this(copyOf(val), true);
    }

    public BigInteger(int signum, byte[] magnitude) {
        this(signed(signum, magnitude), true);
    }

    private static byte[] parse(String val, int radix) {
        if (val == null) {
            throw new NullPointerException();
        }
        byte[] b = Big.parse(val, radix);
        if (b == null) {
            throw new NumberFormatException("For input string: \"" + val + "\"");
        }
        return b;
    }

    private static byte[] copyOf(byte[] val) {
        if (val.length == 0) {
            throw new NumberFormatException("Zero length BigInteger");
        }
        byte[] copy = new byte[val.length];
        System.arraycopy(val, 0, copy, 0, val.length);
        return copy;
    }

    private static byte[] signed(int signum, byte[] magnitude) {
        if (signum < -1 || signum > 1) {
            throw new NumberFormatException("Invalid signum value");
        }
        byte[] b = new byte[magnitude.length + 1];
        System.arraycopy(magnitude, 0, b, 1, magnitude.length);
        if (signum == 0 && computeSign(b) != 0) {
            throw new NumberFormatException("signum-magnitude mismatch");
        }
        return signum == -1 ? Big.op(SUBTRACT, new byte[1], b) : b;
    }

    public static BigInteger valueOf(long val) {
        byte[] b = new byte[8];
        for (int k = 7; k >= 0; k--) {
            b[k] = (byte) val;
            val >>= 8;
        }
        return new BigInteger(b, true);
    }

    private static int computeSign(byte[] b) {
        if (b[0] < 0) {
            return -1;
        }
        for (int k = 0; k < b.length; k++) {
            if (b[k] != 0) {
                return 1;
            }
        }
        return 0;
    }

    private static BigInteger of(byte[] b) {
        return new BigInteger(b, true);
    }

    private BigInteger op(int code, BigInteger other) {
        return of(Big.op(code, v, other.v));
    }

    private static void requirePositiveModulus(BigInteger m) {
        if (m.sign != 1) {
            throw new ArithmeticException("BigInteger: modulus not positive");
        }
    }

    public BigInteger add(BigInteger val) {
        return op(ADD, val);
    }

    public BigInteger subtract(BigInteger val) {
        return op(SUBTRACT, val);
    }

    public BigInteger multiply(BigInteger val) {
        return op(MULTIPLY, val);
    }

    public BigInteger divide(BigInteger val) {
        if (val.sign == 0) {
            throw new ArithmeticException("BigInteger divide by zero");
        }
        return op(DIVIDE, val);
    }

    public BigInteger remainder(BigInteger val) {
        if (val.sign == 0) {
            throw new ArithmeticException("BigInteger divide by zero");
        }
        return op(REMAINDER, val);
    }

    public BigInteger[] divideAndRemainder(BigInteger val) {
        BigInteger[] result = new BigInteger[2];
        result[0] = divide(val);
        result[1] = remainder(val);
        return result;
    }

    public BigInteger mod(BigInteger m) {
        requirePositiveModulus(m);
        return op(MOD, m);
    }

    public BigInteger modPow(BigInteger exponent, BigInteger m) {
        requirePositiveModulus(m);
        return of(Big.modPow(v, exponent.v, m.v));
    }

    public BigInteger modInverse(BigInteger m) {
        requirePositiveModulus(m);
        return op(MOD_INVERSE, m);
    }

    public BigInteger pow(int exponent) {
        if (exponent < 0) {
            throw new ArithmeticException("Negative exponent");
        }
        return op(POW, valueOf(exponent));
    }

    public BigInteger and(BigInteger val) {
        return op(AND, val);
    }

    public BigInteger or(BigInteger val) {
        return op(OR, val);
    }

    public BigInteger xor(BigInteger val) {
        return op(XOR, val);
    }

    public BigInteger andNot(BigInteger val) {
        return op(AND_NOT, val);
    }

    public BigInteger gcd(BigInteger val) {
        return op(GCD, val);
    }

    public BigInteger not() {
        return negate().subtract(ONE);
    }

    public BigInteger negate() {
        return ZERO.subtract(this);
    }

    public BigInteger abs() {
        return sign == -1 ? negate() : this;
    }

    public int signum() {
        return sign;
    }

    public BigInteger shiftLeft(int n) {
        return n == 0 ? this : of(Big.shift(v, n));
    }

    /**
     * -Integer.MIN_VALUE is not an int: that shift would be a left shift by
     * 2^31 bits, beyond the supported range (zero stays zero).
     */
    public BigInteger shiftRight(int n) {
        if (n == Integer.MIN_VALUE && sign != 0) {
            throw new ArithmeticException("BigInteger would overflow supported range");
        }
        return n == 0 ? this : of(Big.shift(v, -n));
    }

    private static void requireBitAddress(int n) {
        if (n < 0) {
            throw new ArithmeticException("Negative bit address");
        }
    }

    /** Read from the two's-complement bytes: the sign extends them without end. */
    public boolean testBit(int n) {
        requireBitAddress(n);
        int at = v.length - 1 - (n >>> 3);
        if (at < 0) {
            return sign < 0;
        }
        return ((v[at] >> (n & 7)) & 1) != 0;
    }

    public BigInteger setBit(int n) {
        requireBitAddress(n);
        return or(ONE.shiftLeft(n));
    }

    public BigInteger clearBit(int n) {
        requireBitAddress(n);
        return andNot(ONE.shiftLeft(n));
    }

    public BigInteger flipBit(int n) {
        requireBitAddress(n);
        return xor(ONE.shiftLeft(n));
    }

    /**
     * Bits of the value without its sign bit: a negative value counts those of
     * its complement. Read from the bytes, as the highest byte that differs
     * from the sign's.
     */
    public int bitLength() {
        int fill = sign < 0 ? 0xFF : 0;
        for (int k = 0; k < v.length; k++) {
            int b = (v[k] & 0xFF) ^ fill;
            if (b != 0) {
                return (v.length - 1 - k) * 8 + bitsOf(b);
            }
        }
        return 0;
    }

    public int bitCount() {
        BigInteger x = sign < 0 ? not() : this;
        int count = 0;
        for (int k = 0; k < x.v.length; k++) {
            for (int b = x.v[k] & 0xff; b != 0; b &= b - 1) {
                count++;
            }
        }
        return count;
    }

    /** The number of bits of a byte value, the highest set one included. */
    private static int bitsOf(int b) {
        int n = 0;
        while (b != 0) {
            b >>>= 1;
            n++;
        }
        return n;
    }

    /** The position of the lowest set bit of a non-zero byte value. */
    private static int lowestBit(int b) {
        int n = 0;
        while ((b & 1) == 0) {
            b >>>= 1;
            n++;
        }
        return n;
    }

    /** The lowest non-zero byte holds it, for negative values as for positive ones. */
    public int getLowestSetBit() {
        if (sign == 0) {
            return -1;
        }
        for (int k = v.length - 1; ; k--) {
            if (v[k] != 0) {
                return (v.length - 1 - k) * 8 + lowestBit(v[k] & 0xFF);
            }
        }
    }

    public int compareTo(BigInteger val) {
        return Big.compare(v, val.v);
    }

    public boolean equals(Object x) {
        return x instanceof BigInteger && compareTo((BigInteger) x) == 0;
    }

    /**
     * Over the shortest form of the value (redundant leading 00 or FF bytes
     * left out), so that values equal by equals hash alike however they were made.
     */
    public int hashCode() {
        int start = 0;
        while (start < v.length - 1
                && ((v[start] == 0 && v[start + 1] >= 0) || (v[start] == -1 && v[start + 1] < 0))) {
            start++;
        }
        int h = 0;
        for (int k = start; k < v.length; k++) {
            h = 31 * h + v[k];
        }
        return h;
    }

    public BigInteger min(BigInteger val) {
        return compareTo(val) <= 0 ? this : val;
    }

    public BigInteger max(BigInteger val) {
        return compareTo(val) >= 0 ? this : val;
    }

    public byte[] toByteArray() {
        byte[] copy = new byte[v.length];
        System.arraycopy(v, 0, copy, 0, v.length);
        return copy;
    }

    public long longValue() {
        long r = sign < 0 ? -1L : 0L;
        for (int k = Math.max(0, v.length - 8); k < v.length; k++) {
            r = (r << 8) | (v[k] & 0xffL);
        }
        return r;
    }

    public int intValue() {
        return (int) longValue();
    }

    public double doubleValue() {
        return Double.parseDouble(toString());
    }

    public float floatValue() {
        return (float) doubleValue();
    }

    public String toString() {
        return Big.format(v, 10);
    }

    public String toString(int radix) {
        return Big.format(v, radix);
    }

    /**
     * Trial division by the primes up to 37, then Miller-Rabin with those
     * twelve bases: exact below 3.3 * 10^24, certainty is not used.
     */
    public boolean isProbablePrime(int certainty) {
        BigInteger n = abs();
        if (n.compareTo(TWO) < 0) {
            return false;
        }
        for (int k = 0; k < SMALL_PRIMES.length; k++) {
            BigInteger p = valueOf(SMALL_PRIMES[k]);
            if (n.equals(p)) {
                return true;
            }
            if (n.mod(p).sign == 0) {
                return false;
            }
        }
        BigInteger nMinusOne = n.subtract(ONE);
        BigInteger d = nMinusOne;
        int s = 0;
        while (!d.testBit(0)) {
            d = d.shiftRight(1);
            s++;
        }
        for (int k = 0; k < SMALL_PRIMES.length; k++) {
            BigInteger x = valueOf(SMALL_PRIMES[k]).modPow(d, n);
            if (x.equals(ONE) || x.equals(nMinusOne)) {
                continue;
            }
            boolean passed = false;
            for (int r = 1; r < s && !passed; r++) {
                x = x.multiply(x).mod(n);
                passed = x.equals(nMinusOne);
            }
            if (!passed) {
                return false;
            }
        }
        return true;
    }
}
