package vqx.vm;

/**
 * The big-integer arithmetic behind java.math.BigInteger. Values cross as
 * two's-complement byte arrays, most significant byte first; results come
 * back in their shortest form as new arrays.
 */
public final class Big {
    private Big() {
    }

    /** The value of the text in the radix, or null when it is not a number or the radix is not 2..36. */
    public static native byte[] parse(String text, int radix);

    public static native String format(byte[] value, int radix);

    /** The operation selected by code (1 add .. 13 modInverse), or null for an unknown code. */
    public static native byte[] op(int code, byte[] a, byte[] b);

    public static native byte[] modPow(byte[] base, byte[] exponent, byte[] modulus);

    public static native int compare(byte[] a, byte[] b);

    /** value × 2^n for n >= 0, else value shifted right arithmetically by -n. */
    public static native byte[] shift(byte[] value, int n);
}
