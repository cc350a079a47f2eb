package vqx.vm;

import javax.net.ssl.TrustManager;
import javax.net.ssl.X509TrustManager;

/** The socket factory of SSLContext: it carries the context's trust managers. */
public final class TlsSocketFactory extends javax.net.ssl.SSLSocketFactory {
    private final TrustManager[] trust;

    public TlsSocketFactory(TrustManager[] trust) {
        this.trust = trust;
    }

    /** The first X509TrustManager of a TlsSocketFactory, else one over the built-in anchors. */
    public static X509TrustManager trustOf(javax.net.SocketFactory factory) {
        if (factory instanceof TlsSocketFactory) {
            TrustManager[] managers = ((TlsSocketFactory) factory).trust;
            if (managers != null) {
                for (int i = 0; i < managers.length; i++) {
                    if (managers[i] instanceof X509TrustManager) {
                        return (X509TrustManager) managers[i];
                    }
                }
            }
        }
        return new TrustManagerImpl(null);
    }

    private static String[] suites() {
        return new String[] {"TLS_AES_128_GCM_SHA256", "TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256",
            "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256", "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"};
    }

    public String[] getDefaultCipherSuites() {
        return suites();
    }

    public String[] getSupportedCipherSuites() {
        return suites();
    }
}
