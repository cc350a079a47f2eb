package vqx.vm;

/**
 * Digests, MACs, block ciphers and random bytes for javax.crypto and
 * java.security. Each call takes its whole input and returns a new array;
 * nothing is kept between calls.
 */
public final class Crypto {
    private Crypto() {
    }

    /** SHA-1, SHA-256, SHA-384 or SHA-512 (exact names). */
    public static native byte[] digest(String algorithm, byte[] data);

    /** HmacSHA1, HmacSHA256, HmacSHA384 or HmacSHA512 (exact names). */
    public static native byte[] hmac(String algorithm, byte[] key, byte[] data);

    /** AES, DES, DESede or Blowfish over the whole input, ECB or CBC, with or without PKCS#5 padding. */
    public static native byte[] block(String algorithm, boolean encrypt, boolean cbc, boolean pad,
            byte[] key, byte[] iv, byte[] data)
            throws javax.crypto.IllegalBlockSizeException, javax.crypto.BadPaddingException;

    /** Fills the array from the system's random source. */
    public static native void randomBytes(byte[] out);
}
