package java.lang;

/**
 * The int box. The machine reads value directly (Hashtable keys). No cache:
 * every valueOf makes a new box.
 */
public final class Integer extends Number implements Comparable<Integer> {
    public static final int MIN_VALUE = 0x80000000;
    public static final int MAX_VALUE = 0x7fffffff;
    public static final Class<Integer> TYPE = (Class<Integer>) Class.getPrimitiveClass("int");

    private final int value;

    public Integer(int value) {
        this.value = value;
    }

    public static Integer valueOf(int i) {
        return new Integer(i);
    }

    public static Integer valueOf(String s) throws NumberFormatException {
        return new Integer(parseInt(s, 10));
    }

    public static Integer valueOf(String s, int radix) throws NumberFormatException {
        return new Integer(parseInt(s, radix));
    }

    public static int parseInt(String s) throws NumberFormatException {
        return parseInt(s, 10);
    }

    public static int parseInt(String s, int radix) throws NumberFormatException {
        return (int) Long.parseLongWithLimit(s, radix, MIN_VALUE, MAX_VALUE);
    }

    public static String toString(int i) {
        return Long.toString(i, 10);
    }

    public static String toString(int i, int radix) {
        return Long.toString(i, radix);
    }

    /** The 32 bits unsigned, without leading zeros. */
    public static String toHexString(int i) {
        return Long.toUnsignedString(i & 0xffffffffL, 4);
    }

    public static String toOctalString(int i) {
        return Long.toUnsignedString(i & 0xffffffffL, 3);
    }

    public static String toBinaryString(int i) {
        return Long.toUnsignedString(i & 0xffffffffL, 1);
    }

    public static int signum(int i) {
        return (i >> 31) | (-i >>> 31);
    }

    public byte byteValue() {
        return (byte) value;
    }

    public short shortValue() {
        return (short) value;
    }

    public int intValue() {
        return value;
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
        return toString(value);
    }

    public int hashCode() {
        return value;
    }

    public boolean equals(Object other) {
        return other instanceof Integer && ((Integer) other).value == value;
    }

    public int compareTo(Integer other) {
        return value < other.value ? -1 : (value == other.value ? 0 : 1);
    }
}
