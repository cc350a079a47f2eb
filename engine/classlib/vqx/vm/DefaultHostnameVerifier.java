package vqx.vm;

/** Checks the server's certificate against the host name or address asked for. */
public final class DefaultHostnameVerifier implements javax.net.ssl.HostnameVerifier {
    public DefaultHostnameVerifier() {
    }

    public boolean verify(String host, javax.net.ssl.SSLSession session) {
        if (!(session instanceof TlsSession)) {
            return false;
        }
        try {
            return Tls.verifyHost(((TlsSession) session).leaf().getEncoded(), host);
        } catch (Exception e) {
            return false;
        }
    }
}
