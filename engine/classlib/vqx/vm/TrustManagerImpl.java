package vqx.vm;

import java.security.cert.CertificateException;
import java.security.cert.X509Certificate;

/**
 * Trusts chains that lead to one of its anchors (DER roots), or to a
 * built-in web trust anchor when it has none, for TLS server use.
 */
public final class TrustManagerImpl implements javax.net.ssl.X509TrustManager {
    private final byte[][] anchors;

    public TrustManagerImpl(byte[][] anchors) {
        this.anchors = anchors;
    }

    public void checkServerTrusted(X509Certificate[] chain, String authType) throws CertificateException {
        check(chain);
    }

    public void checkClientTrusted(X509Certificate[] chain, String authType) throws CertificateException {
        check(chain);
    }

    private void check(X509Certificate[] chain) throws CertificateException {
        if (chain == null || chain.length == 0) {
            throw new IllegalArgumentException("null or zero-length certificate chain");
        }
        byte[][] der = new byte[chain.length][];
        for (int i = 0; i < chain.length; i++) {
            der[i] = chain[i].getEncoded();
        }
        String problem = Tls.verifyChain(der, anchors);
        if (problem != null) {
            throw new CertificateException(problem);
        }
    }

    public X509Certificate[] getAcceptedIssuers() {
        if (anchors == null) {
            return new X509Certificate[0];
        }
        X509Certificate[] out = new X509Certificate[anchors.length];
        for (int i = 0; i < anchors.length; i++) {
            out[i] = new X509Cert(anchors[i]);
        }
        return out;
    }
}
