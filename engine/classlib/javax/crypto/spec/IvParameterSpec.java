package javax.crypto.spec;

/** An initialisation vector. */
public class IvParameterSpec implements java.security.spec.AlgorithmParameterSpec {
    private final byte[] iv;

    public IvParameterSpec(byte[] iv) {
        if (iv == null) {
            throw new NullPointerException("IV missing");
        }
        this.iv = (byte[]) iv.clone();
    }

    public IvParameterSpec(byte[] iv, int offset, int len) {
        if (iv == null) {
            throw new IllegalArgumentException("IV missing");
        }
        if (offset < 0 || len < 0 || offset > iv.length - len) {
            throw new IllegalArgumentException("IV buffer too short for given offset/length combination");
        }
        this.iv = new byte[len];
        System.arraycopy(iv, offset, this.iv, 0, len);
    }

    public byte[] getIV() {
        return (byte[]) iv.clone();
    }
}
