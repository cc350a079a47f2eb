package java.lang;

/** The double box. equals and hashCode go by bits, so NaN equals NaN and 0.0 differs from -0.0. No cache. */
public final class Double extends Number {
    public static final double POSITIVE_INFINITY = 1.0 / 0.0;
    public static final double NEGATIVE_INFINITY = -1.0 / 0.0;
    public static final double NaN = 0.0d / 0.0;
    public static final double MAX_VALUE = 0x1.fffffffffffffP+1023;
    public static final double MIN_VALUE = 0x0.0000000000001P-1022;
    public static final Class<Double> TYPE = (Class<Double>) Class.getPrimitiveClass("double");

    private final double value;

    public Double(double value) {
        this.value = value;
    }

    public Double(String s) throws NumberFormatException {
        this.value = parseDouble(s);
    }

    public static Double valueOf(double d) {
        return new Double(d);
    }

    public static Double valueOf(String s) throws NumberFormatException {
        return new Double(parseDouble(s));
    }

    /**
     * Only plain decimal text (digits, point, signs, exponent, a type suffix)
     * and the exact words NaN and [+-]Infinity reach the native parser, which
     * would also take other spellings of the words.
     */
    public static double parseDouble(String s) throws NumberFormatException {
        if (s == null) {
            throw new NullPointerException();
        }
        String t = s.trim();
        if (t.length() == 0) {
            throw new NumberFormatException(s);
        }
        if (!t.equals("NaN") && !t.equals("Infinity") && !t.equals("-Infinity") && !t.equals("+Infinity")) {
            for (int i = 0; i < t.length(); i++) {
                char c = t.charAt(i);
                boolean allowed = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e'
                        || c == 'E' || c == 'f' || c == 'F' || c == 'd' || c == 'D';
                if (!allowed) {
                    throw new NumberFormatException(s);
                }
            }
        }
        return parse(t);
    }

    private static native double parse(String s);

    /** Every NaN gives the one canonical NaN. */
    public static native long doubleToLongBits(double d);

    public static native double longBitsToDouble(long bits);

    /** The shortest digits that read back as the same double. */
    public static native String toString(double d);

    public static boolean isNaN(double d) {
        return d != d;
    }

    public static boolean isInfinite(double d) {
        return d == POSITIVE_INFINITY || d == NEGATIVE_INFINITY;
    }

    public boolean isNaN() {
        return isNaN(value);
    }

    public boolean isInfinite() {
        return isInfinite(value);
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
        return (long) value;
    }

    public float floatValue() {
        return (float) value;
    }

    public double doubleValue() {
        return value;
    }

    public String toString() {
        return toString(value);
    }

    public int hashCode() {
        long bits = doubleToLongBits(value);
        return (int) (bits ^ (bits >>> 32));
    }

    public boolean equals(Object other) {
        return other instanceof Double
                && doubleToLongBits(((Double) other).value) == doubleToLongBits(value);
    }
}
