package javax.net.ssl;

/**
 * Carries trust managers to HttpsURLConnection; it creates no sockets
 * itself.
 */
public abstract class SSLSocketFactory extends javax.net.SocketFactory {
    public SSLSocketFactory() {
    }

    public static javax.net.SocketFactory getDefault() {
        return new vqx.vm.TlsSocketFactory(null);
    }

    public abstract String[] getDefaultCipherSuites();

    public abstract String[] getSupportedCipherSuites();
}
