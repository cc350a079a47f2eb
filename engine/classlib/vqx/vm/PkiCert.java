package vqx.vm;

import javax.microedition.pki.Certificate;

/** The server certificate of a secure connection as MIDP shows it: placeholders only. */
final class PkiCert implements Certificate {
    private final java.security.cert.X509Certificate cert;

    PkiCert(java.security.cert.X509Certificate cert) {
        this.cert = cert;
    }

    public String getSubject() {
        return "";
    }

    public String getIssuer() {
        return "";
    }

    public String getType() {
        return "X.509";
    }

    public String getVersion() {
        return "3";
    }

    public String getSigAlgName() {
        return "";
    }

    public long getNotBefore() {
        return 0;
    }

    public long getNotAfter() {
        return Long.MAX_VALUE;
    }

    public String getSerialNumber() {
        return cert == null ? "" : String.valueOf(cert.hashCode());
    }
}
