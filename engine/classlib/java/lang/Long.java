package java.lang;

/** The long box, and the integer parser shared by every integer box. No cache. */
public final class Long extends Number implements Comparable<Long> {
    public static final long MIN_VALUE = 0x8000000000000000L;
    public static final long MAX_VALUE = 0x7fffffffffffffffL;
    public static final Class<Long> TYPE = (Class<Long>) Class.getPrimitiveClass("long");

    private final long value;

    public Long(long value) {
        this.value = value;
    }

    public static Long valueOf(long l) {
        return new Long(l);
    }

    public static Long valueOf(String s) throws NumberFormatException {
        return new Long(parseLong(s, 10));
    }

    public static long parseLong(String s) throws NumberFormatException {
        return parseLong(s, 10);
    }

    public static long parseLong(String s, int radix) throws NumberFormatException {
        return parseLongWithLimit(s, radix, MIN_VALUE, MAX_VALUE);
    }

    /**
     * Parses an optional sign and ASCII digits into [min, max]. The value is
     * accumulated as a negative number so that min itself (which has no
     * positive counterpart) parses without overflow; white space, a second sign
     * and any other char are refused.
     */
    static long parseLongWithLimit(String s, int radix, long min, long max) throws NumberFormatException {
        if (s == null) {
            throw new NumberFormatException("null");
        }
        if (radix < Character.MIN_RADIX || radix > Character.MAX_RADIX) {
            throw new NumberFormatException("radix " + radix);
        }
        int length = s.length();
        int i = 0;
        boolean negative = false;
        if (length > 0) {
            char first = s.charAt(0);
            if (first == '-') {
                negative = true;
                i = 1;
            } else if (first == '+') {
                i = 1;
            }
        }
        if (i >= length) {
            throw new NumberFormatException(s);
        }
        long limit = negative ? min : -max;
        long multiplyLimit = limit / radix;
        long result = 0;
        while (i < length) {
            int digit = Character.digit(s.charAt(i++), radix);
            if (digit < 0 || result < multiplyLimit) {
                throw new NumberFormatException(s);
            }
            result *= radix;
            if (result < limit + digit) {
                throw new NumberFormatException(s);
            }
            result -= digit;
        }
        return negative ? result : -result;
    }

    public static String toString(long l) {
        return toString(l, 10);
    }

    /** A radix outside 2..36 gives decimal. */
    public static native String toString(long l, int radix);

    public static String toHexString(long l) {
        return toUnsignedString(l, 4);
    }

    /** Digits of bits read as unsigned, shift bits per digit, lower case, no leading zeros. */
    static String toUnsignedString(long bits, int shift) {
        char[] digits = new char[64];
        int radix = 1 << shift;
        long mask = radix - 1;
        int pos = digits.length;
        do {
            digits[--pos] = Character.forDigit((int) (bits & mask), radix);
            bits >>>= shift;
        } while (bits != 0);
        return new String(digits, pos, digits.length - pos);
    }

    public byte byteValue() {
        return (byte) value;
    }

    public short shortValue() {
        return (short) value;
    }

    public int intValue() {
        return (int) value;
    }

    public long longValue() {
        return value;
    }

    public float floatValue() {
        return value;
    }

    public double doubleValue() {
        return value;
    }

    public String toString() {
        return toString(value, 10);
    }

    public int hashCode() {
        return (int) (value ^ (value >>> 32));
    }

    public boolean equals(Object other) {
        return other instanceof Long && ((Long) other).value == value;
    }

    public int compareTo(Long other) {
        return value < other.value ? -1 : (value == other.value ? 0 : 1);
    }
}
