package javax.net.ssl;

import java.io.IOException;
import java.security.cert.Certificate;
import java.security.cert.CertificateException;
import java.security.cert.X509Certificate;
import vqx.vm.Net;

/**
 * HTTPS: the HTTP client of HttpURLConnection over a TLS socket whose
 * server chain (through the socket factory's trust manager) and host name
 * (through the host-name verifier) are checked before the request is
 * sent; a connection that fails either check is closed at once.
 */
public abstract class HttpsURLConnection extends java.net.HttpURLConnection {
    private static SSLSocketFactory defaultFactory;
    private static HostnameVerifier defaultVerifier;

    protected SSLSocketFactory sslSocketFactory;
    protected HostnameVerifier hostnameVerifier;
    private X509Certificate[] serverChain;

    protected HttpsURLConnection(java.net.URL url) {
        super(url);
        sslSocketFactory = getDefaultSSLSocketFactory();
        hostnameVerifier = getDefaultHostnameVerifier();
    }

    public static synchronized void setDefaultSSLSocketFactory(SSLSocketFactory sf) {
        if (sf == null) {
            throw new IllegalArgumentException("no default SSLSocketFactory specified");
        }
        defaultFactory = sf;
    }

    public static synchronized SSLSocketFactory getDefaultSSLSocketFactory() {
        if (defaultFactory == null) {
            defaultFactory = (SSLSocketFactory) SSLSocketFactory.getDefault();
        }
        return defaultFactory;
    }

    public static synchronized void setDefaultHostnameVerifier(HostnameVerifier v) {
        if (v == null) {
            throw new IllegalArgumentException("no default HostnameVerifier specified");
        }
        defaultVerifier = v;
    }

    public static synchronized HostnameVerifier getDefaultHostnameVerifier() {
        if (defaultVerifier == null) {
            defaultVerifier = new vqx.vm.DefaultHostnameVerifier();
        }
        return defaultVerifier;
    }

    public void setSSLSocketFactory(SSLSocketFactory sf) {
        if (sf == null) {
            throw new IllegalArgumentException("no SSLSocketFactory specified");
        }
        sslSocketFactory = sf;
    }

    public SSLSocketFactory getSSLSocketFactory() {
        return sslSocketFactory;
    }

    public void setHostnameVerifier(HostnameVerifier v) {
        if (v == null) {
            throw new IllegalArgumentException("no HostnameVerifier specified");
        }
        hostnameVerifier = v;
    }

    public HostnameVerifier getHostnameVerifier() {
        return hostnameVerifier;
    }

    public String getCipherSuite() {
        if (serverChain == null) {
            throw new IllegalStateException("connection not yet open");
        }
        return "TLS";
    }

    public Certificate[] getLocalCertificates() {
        return null;
    }

    public Certificate[] getServerCertificates() throws SSLPeerUnverifiedException {
        if (serverChain == null) {
            throw new SSLPeerUnverifiedException("connection not yet open");
        }
        Certificate[] copy = new Certificate[serverChain.length];
        System.arraycopy(serverChain, 0, copy, 0, serverChain.length);
        return copy;
    }

    protected int openHandle(String host, int port, int timeout) throws IOException {
        int handle = Net.connectTls(host, port, timeout);
        try {
            byte[][] ders = Net.peerCertificates(handle);
            X509Certificate[] chain = new X509Certificate[ders.length];
            for (int i = 0; i < ders.length; i++) {
                chain[i] = new vqx.vm.X509Cert(ders[i]);
            }
            if (chain.length == 0) {
                throw new SSLHandshakeException("server sent no certificate");
            }
            X509TrustManager trust = vqx.vm.TlsSocketFactory.trustOf(sslSocketFactory);
            try {
                trust.checkServerTrusted(chain, "GENERIC");
            } catch (CertificateException e) {
                throw new SSLHandshakeException("PKIX path validation failed: " + e.getMessage());
            }
            if (!hostnameVerifier.verify(host, new vqx.vm.TlsSession(host, port, chain))) {
                throw new SSLPeerUnverifiedException("Hostname " + host + " not verified");
            }
            serverChain = chain;
            return handle;
        } catch (IOException e) {
            Net.close(handle);
            throw e;
        } catch (RuntimeException e) {
            Net.close(handle);
            throw e;
        }
    }
}
