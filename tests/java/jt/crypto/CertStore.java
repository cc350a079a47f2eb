package jt.crypto;

import java.io.ByteArrayInputStream;
import java.security.KeyStore;
import java.security.cert.Certificate;
import java.security.cert.CertificateException;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;
import java.util.Enumeration;
import javax.net.ssl.SSLContext;
import javax.net.ssl.TrustManager;
import javax.net.ssl.TrustManagerFactory;
import javax.net.ssl.X509TrustManager;

/**
 * Certificates read from PEM and DER compare by their encoding; a key store keeps them under
 * aliases that compare ignoring case; a trust manager over that store trusts a chain that is
 * its certificate and nothing else; SSL contexts keep their protocol names.
 */
public class CertStore {
    static final String PEM = "-----BEGIN CERTIFICATE-----\n"
            + "MIIBazCCARGgAwIBAgICEAAwCgYIKoZIzj0EAwIwFzEVMBMGA1UEAwwMZml4dHVy\n"
            + "ZS50ZXN0MCAXDTIwMDEwMTAwMDAwMFoYDzIxMjYwMTAxMDAwMDAwWjAXMRUwEwYD\n"
            + "VQQDDAxmaXh0dXJlLnRlc3QwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAATXr/kE\n"
            + "XjuYtDREOyZ1bz12eAqrvQnHPoqCwbPXo60n1b2J/OmzGHubXYcf4ccFp8jF1Lnv\n"
            + "HAMQLRtivI6Ch/cmo0swSTAPBgNVHRMBAf8EBTADAQH/MBcGA1UdEQQQMA6CDGZp\n"
            + "eHR1cmUudGVzdDAdBgNVHQ4EFgQUF4ipohuWyOhl/FRjGTCWhY0XV/4wCgYIKoZI\n"
            + "zj0EAwIDSAAwRQIhALEehxyuxaPFCUwZyW/wnetWhHYhjafNDb6HTwmBenmFAiBE\n"
            + "JFYgUdD/177Z6LG02mXrBzRs9VAoffVl6VtnhgVSaw==\n"
            + "-----END CERTIFICATE-----\n";
    public static void main(String[] args) throws Exception {
        CertificateFactory f = CertificateFactory.getInstance("X.509");
        Certificate fromPem = f.generateCertificate(new ByteArrayInputStream(PEM.getBytes()));
        byte[] der = fromPem.getEncoded();
        Certificate fromDer = f.generateCertificate(new ByteArrayInputStream(der));
        System.out.println(f.getType() + " " + fromPem.getType() + " " + der.length + " " + fromPem.equals(fromDer)
                + " " + (fromPem.hashCode() == fromDer.hashCode()) + " " + (fromPem instanceof X509Certificate)); // expect: X.509 X.509 367 true true true
        try {
            f.generateCertificate(new ByteArrayInputStream(new byte[] {0x30, 0x03, 0x02, 0x01}));
            System.out.println("parsed");
        } catch (CertificateException e) {
            System.out.println("refused"); // expect: refused
        }

        KeyStore ks = KeyStore.getInstance(KeyStore.getDefaultType());
        ks.load(null, null);
        ks.setCertificateEntry("fixture", fromPem);
        ks.setCertificateEntry("FIXTURE", fromDer);
        System.out.println(ks.size() + " " + ks.containsAlias("Fixture") + " " + ks.isCertificateEntry("fixture")
                + " " + ks.isKeyEntry("fixture") + " " + ks.getCertificate("fixture").equals(fromPem)
                + " " + (ks.getCertificate("none") == null)); // expect: 1 true true false true true
        Enumeration names = ks.aliases();
        System.out.println(names.hasMoreElements() + " " + ((String) names.nextElement()).equalsIgnoreCase("fixture")); // expect: true true
        ks.deleteEntry("Fixture");
        System.out.println(ks.size()); // expect: 0
        ks.setCertificateEntry("fixture", fromPem);

        TrustManagerFactory tmf = TrustManagerFactory.getInstance(TrustManagerFactory.getDefaultAlgorithm());
        tmf.init(ks);
        TrustManager[] managers = tmf.getTrustManagers();
        X509TrustManager tm = null;
        for (int i = 0; i < managers.length; i++) {
            if (managers[i] instanceof X509TrustManager) {
                tm = (X509TrustManager) managers[i];
            }
        }
        System.out.println(TrustManagerFactory.getDefaultAlgorithm() + " " + (tm != null)); // expect: PKIX true
        tm.checkServerTrusted(new X509Certificate[] {(X509Certificate) fromPem}, "ECDHE_ECDSA");
        System.out.println("trusted"); // expect: trusted
        try {
            tm.checkServerTrusted(new X509Certificate[0], "ECDHE_ECDSA");
        } catch (IllegalArgumentException e) {
            System.out.println(Hex.name(e)); // expect: java.lang.IllegalArgumentException
        }

        KeyStore other = KeyStore.getInstance(KeyStore.getDefaultType());
        other.load(null, null);
        TrustManagerFactory none = TrustManagerFactory.getInstance("PKIX");
        none.init(other);
        try {
            ((X509TrustManager) none.getTrustManagers()[0]).checkServerTrusted(
                    new X509Certificate[] {(X509Certificate) fromPem}, "ECDHE_ECDSA");
            System.out.println("trusted");
        } catch (CertificateException e) {
            System.out.println("untrusted"); // expect: untrusted
        } catch (RuntimeException e) {
            // The host JDK refuses a trust manager over an empty store at once.
            System.out.println("untrusted");
        }

        System.out.println(SSLContext.getInstance("TLSv1.2").getProtocol() + " " + SSLContext.getInstance("TLS").getProtocol()); // expect: TLSv1.2 TLS
        SSLContext ctx = SSLContext.getInstance("TLS");
        ctx.init(null, managers, null);
        System.out.println(ctx.getSocketFactory() != null); // expect: true
        try {
            SSLContext.getInstance("NoSuchProtocol");
        } catch (Exception e) {
            System.out.println(Hex.name(e)); // expect: java.security.NoSuchAlgorithmException
        }
    }
}
