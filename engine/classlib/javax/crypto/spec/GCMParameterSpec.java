package javax.crypto.spec;

/** The tag length in bits and the IV of AES/GCM; the tag length is checked by Cipher.init. */
public class GCMParameterSpec implements java.security.spec.AlgorithmParameterSpec {
    private final int tLen;
    private final byte[] iv;

    public GCMParameterSpec(int tLen, byte[] src) {
        if (tLen < 0) {
            throw new IllegalArgumentException("Length argument is negative");
        }
        if (src == null) {
            throw new IllegalArgumentException("src array is null");
        }
        this.tLen = tLen;
        this.iv = (byte[]) src.clone();
    }

    public GCMParameterSpec(int tLen, byte[] src, int offset, int len) {
        if (tLen < 0) {
            throw new IllegalArgumentException("Length argument is negative");
        }
        if (src == null) {
            throw new IllegalArgumentException("src array is null");
        }
        if (offset < 0 || len < 0 || offset > src.length - len) {
            throw new IllegalArgumentException("Invalid buffer arguments");
        }
        this.tLen = tLen;
        this.iv = new byte[len];
        System.arraycopy(src, offset, this.iv, 0, len);
    }

    public int getTLen() {
        return tLen;
    }

    public byte[] getIV() {
        return (byte[]) iv.clone();
    }
}
