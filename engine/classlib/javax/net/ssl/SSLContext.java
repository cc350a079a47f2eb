package javax.net.ssl;

import java.security.KeyManagementException;
import java.security.NoSuchAlgorithmException;
import java.security.SecureRandom;

/**
 * Holds the trust managers of TLS connections. The protocol name is kept
 * as given: every connection offers TLS 1.3 and 1.2 whatever it says.
 */
public class SSLContext {
    private static SSLContext defaultContext;

    private final String protocol;
    private TrustManager[] trust;
    private boolean initialized;

    private SSLContext(String protocol) {
        this.protocol = protocol;
    }

    public static synchronized SSLContext getDefault() throws NoSuchAlgorithmException {
        if (defaultContext == null) {
            defaultContext = new SSLContext("Default");
            defaultContext.initialized = true;
        }
        return defaultContext;
    }

    public static synchronized void setDefault(SSLContext context) {
        if (context == null) {
            throw new NullPointerException();
        }
        defaultContext = context;
    }

    public static SSLContext getInstance(String protocol) throws NoSuchAlgorithmException {
        if (protocol == null) {
            throw new NullPointerException("null protocol name");
        }
        String u = protocol.toUpperCase();
        if (!u.equals("TLS") && !u.equals("TLSV1") && !u.equals("TLSV1.1") && !u.equals("TLSV1.2")
                && !u.equals("TLSV1.3") && !u.equals("SSL") && !u.equals("SSLV3") && !u.equals("DEFAULT")) {
            throw new NoSuchAlgorithmException(protocol + " SSLContext not available");
        }
        return new SSLContext(protocol);
    }

    public final String getProtocol() {
        return protocol;
    }

    public final void init(KeyManager[] km, TrustManager[] tm, SecureRandom random) throws KeyManagementException {
        trust = tm;
        initialized = true;
    }

    public final SSLSocketFactory getSocketFactory() {
        if (!initialized) {
            throw new IllegalStateException("SSLContext is not initialized");
        }
        return new vqx.vm.TlsSocketFactory(trust);
    }
}
