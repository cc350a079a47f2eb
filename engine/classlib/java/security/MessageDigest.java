package java.security;

import java.io.ByteArrayOutputStream;

/**
 * SHA-1 and SHA-2 digests. Input is buffered until digest, which hands it
 * to the native digest in one piece and resets.
 */
public abstract class MessageDigest {
    private final String algorithm;
    private final String canonical;
    private final ByteArrayOutputStream buf = new ByteArrayOutputStream();

    protected MessageDigest(String algorithm) {
        this.algorithm = algorithm;
        this.canonical = canonicalName(algorithm);
    }

    private static String canonicalName(String name) {
        if (name == null) {
            return null;
        }
        String u = name.toUpperCase();
        if (u.equals("SHA-256") || u.equals("SHA256")) {
            return "SHA-256";
        }
        if (u.equals("SHA-1") || u.equals("SHA1") || u.equals("SHA")) {
            return "SHA-1";
        }
        if (u.equals("SHA-384") || u.equals("SHA384")) {
            return "SHA-384";
        }
        if (u.equals("SHA-512") || u.equals("SHA512")) {
            return "SHA-512";
        }
        return null;
    }

    public static MessageDigest getInstance(String algorithm) throws NoSuchAlgorithmException {
        if (algorithm == null) {
            throw new NullPointerException("null algorithm name");
        }
        String canonical = canonicalName(algorithm);
        if (canonical == null) {
            throw new NoSuchAlgorithmException(algorithm + " MessageDigest not available");
        }
        return new Impl(algorithm);
    }

    public void update(byte input) {
        buf.write(input);
    }

    public void update(byte[] input) {
        buf.write(input, 0, input.length);
    }

    public void update(byte[] input, int offset, int len) {
        if (input == null) {
            throw new IllegalArgumentException("No input buffer given");
        }
        if (offset < 0 || len < 0 || offset > input.length - len) {
            throw new IllegalArgumentException("Bad arguments");
        }
        buf.write(input, offset, len);
    }

    public byte[] digest() {
        byte[] data = buf.toByteArray();
        buf.reset();
        return vqx.vm.Crypto.digest(canonical, data);
    }

    public byte[] digest(byte[] input) {
        update(input);
        return digest();
    }

    public void reset() {
        buf.reset();
    }

    public final String getAlgorithm() {
        return algorithm;
    }

    public final int getDigestLength() {
        if ("SHA-1".equals(canonical)) {
            return 20;
        }
        if ("SHA-384".equals(canonical)) {
            return 48;
        }
        if ("SHA-512".equals(canonical)) {
            return 64;
        }
        return 32;
    }

    /** Compares every byte, whatever the first difference, so timing tells nothing. */
    public static boolean isEqual(byte[] a, byte[] b) {
        if (a == b) {
            return true;
        }
        if (a == null || b == null) {
            return false;
        }
        int lenA = a.length;
        int lenB = b.length;
        if (lenB == 0) {
            return lenA == 0;
        }
        int result = lenA - lenB;
        for (int i = 0; i < lenA; i++) {
            int j = i < lenB ? i : 0;
            result |= a[i] ^ b[j];
        }
        return result == 0;
    }

    public String toString() {
        return algorithm + " Message Digest from Kavrilo";
    }

    private static final class Impl extends MessageDigest {
        Impl(String algorithm) {
            super(algorithm);
        }
    }
}
