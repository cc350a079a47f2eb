package vqx.vm;

/** An X.509 certificate known by its DER encoding, kept as given. */
public final class X509Cert extends java.security.cert.X509Certificate {
    private final byte[] der;

    public X509Cert(byte[] der) {
        this.der = der;
    }

    public byte[] getEncoded() {
        return (byte[]) der.clone();
    }

    byte[] der() {
        return der;
    }

    public String toString() {
        return "X.509 certificate (" + der.length + " bytes)";
    }
}
