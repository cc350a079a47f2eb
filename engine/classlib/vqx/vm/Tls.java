package vqx.vm;

/**
 * The certificate checks behind the trust manager, the host-name verifier
 * and the certificate factory. Certificates travel as DER arrays.
 */
public final class Tls {
    private Tls() {
    }

    /**
     * Null when the chain (end-entity first) leads to one of the roots, or to
     * a built-in web trust anchor when roots is null; else why not.
     */
    public static native String verifyChain(byte[][] chain, byte[][] roots);

    /** Whether the end-entity certificate is valid for the host name or address. */
    public static native boolean verifyHost(byte[] certificate, String host);

    /** Null when the bytes are a usable certificate, else the parser's text. */
    public static native String checkCertificate(byte[] certificate);
}
