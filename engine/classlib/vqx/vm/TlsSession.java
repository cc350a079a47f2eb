package vqx.vm;

import java.security.cert.Certificate;
import java.security.cert.X509Certificate;

/** What a host-name verifier learns of a TLS connection: host, port and the server's chain. */
public final class TlsSession implements javax.net.ssl.SSLSession {
    private final String host;
    private final int port;
    private final X509Certificate[] chain;

    public TlsSession(String host, int port, X509Certificate[] chain) {
        this.host = host;
        this.port = port;
        this.chain = chain;
    }

    public String getPeerHost() {
        return host;
    }

    public int getPeerPort() {
        return port;
    }

    public String getProtocol() {
        return "TLS";
    }

    public String getCipherSuite() {
        return "TLS";
    }

    public Certificate[] getPeerCertificates() throws javax.net.ssl.SSLPeerUnverifiedException {
        Certificate[] copy = new Certificate[chain.length];
        System.arraycopy(chain, 0, copy, 0, chain.length);
        return copy;
    }

    X509Certificate leaf() {
        return chain[0];
    }
}
