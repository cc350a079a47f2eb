package javax.net.ssl;

public interface SSLSession {
    String getPeerHost();

    int getPeerPort();

    String getProtocol();

    String getCipherSuite();

    java.security.cert.Certificate[] getPeerCertificates() throws SSLPeerUnverifiedException;
}
