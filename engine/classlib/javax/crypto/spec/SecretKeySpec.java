package javax.crypto.spec;

/** Raw key bytes for a named algorithm. */
public class SecretKeySpec implements java.security.spec.KeySpec, javax.crypto.SecretKey {
    private final byte[] key;
    private final String algorithm;

    public SecretKeySpec(byte[] key, String algorithm) {
        if (key == null || algorithm == null) {
            throw new IllegalArgumentException("Missing argument");
        }
        if (key.length == 0) {
            throw new IllegalArgumentException("Empty key");
        }
        this.key = (byte[]) key.clone();
        this.algorithm = algorithm;
    }

    public SecretKeySpec(byte[] key, int offset, int len, String algorithm) {
        if (key == null || algorithm == null) {
            throw new IllegalArgumentException("Missing argument");
        }
        if (key.length == 0) {
            throw new IllegalArgumentException("Empty key");
        }
        if (offset < 0 || len < 0 || offset > key.length - len) {
            throw new IllegalArgumentException("Invalid offset/length combination");
        }
        this.key = new byte[len];
        System.arraycopy(key, offset, this.key, 0, len);
        this.algorithm = algorithm;
    }

    public String getAlgorithm() {
        return algorithm;
    }

    public String getFormat() {
        return "RAW";
    }

    public byte[] getEncoded() {
        return (byte[]) key.clone();
    }

    public int hashCode() {
        int h = 0;
        for (int i = 1; i < key.length; i++) {
            h += key[i] * i;
        }
        return h ^ algorithm.toLowerCase().hashCode();
    }

    public boolean equals(Object other) {
        if (this == other) {
            return true;
        }
        if (!(other instanceof javax.crypto.SecretKey)) {
            return false;
        }
        javax.crypto.SecretKey that = (javax.crypto.SecretKey) other;
        String a = that.getAlgorithm();
        if (a == null || !a.equalsIgnoreCase(algorithm)) {
            return false;
        }
        return java.security.MessageDigest.isEqual(key, that.getEncoded());
    }
}
