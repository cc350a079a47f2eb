package java.security.cert;

/** A certificate of some type, known by its encoding. */
public abstract class Certificate implements java.io.Serializable {
    private final String type;

    protected Certificate(String type) {
        this.type = type;
    }

    public final String getType() {
        return type;
    }

    public abstract byte[] getEncoded() throws CertificateEncodingException;

    public abstract String toString();

    public boolean equals(Object other) {
        if (this == other) {
            return true;
        }
        if (!(other instanceof Certificate)) {
            return false;
        }
        try {
            byte[] a = getEncoded();
            byte[] b = ((Certificate) other).getEncoded();
            if (a.length != b.length) {
                return false;
            }
            for (int i = 0; i < a.length; i++) {
                if (a[i] != b[i]) {
                    return false;
                }
            }
            return true;
        } catch (CertificateException e) {
            return false;
        }
    }

    public int hashCode() {
        try {
            byte[] b = getEncoded();
            int h = 0;
            for (int i = 1; i < b.length; i++) {
                h += b[i] * i;
            }
            return h;
        } catch (CertificateException e) {
            return 0;
        }
    }
}
