package javax.net.ssl;

import java.security.KeyStore;
import java.security.KeyStoreException;
import java.security.NoSuchAlgorithmException;
import java.security.cert.Certificate;
import java.security.cert.CertificateException;
import java.util.Enumeration;
import java.util.Vector;

/** Makes one trust manager over a key store's certificates, or over the built-in anchors. */
public class TrustManagerFactory {
    private final String algorithm;
    private TrustManager[] managers;

    private TrustManagerFactory(String algorithm) {
        this.algorithm = algorithm;
    }

    public static final String getDefaultAlgorithm() {
        return "PKIX";
    }

    public static final TrustManagerFactory getInstance(String algorithm) throws NoSuchAlgorithmException {
        if (algorithm == null) {
            throw new NullPointerException("null algorithm name");
        }
        String u = algorithm.toUpperCase();
        if (!u.equals("PKIX") && !u.equals("X509") && !u.equals("X.509") && !u.equals("SUNX509")) {
            throw new NoSuchAlgorithmException(algorithm + " TrustManagerFactory not available");
        }
        return new TrustManagerFactory(algorithm);
    }

    public final String getAlgorithm() {
        return algorithm;
    }

    public final void init(KeyStore ks) throws KeyStoreException {
        byte[][] anchors = null;
        if (ks != null) {
            Vector<byte[]> found = new Vector<byte[]>();
            Enumeration<String> names = ks.aliases();
            while (names.hasMoreElements()) {
                Certificate c = ks.getCertificate(names.nextElement());
                if (c == null) {
                    continue;
                }
                try {
                    found.addElement(c.getEncoded());
                } catch (CertificateException e) {
                    throw new KeyStoreException(e.getMessage());
                }
            }
            anchors = new byte[found.size()][];
            found.copyInto(anchors);
        }
        managers = new TrustManager[] {new vqx.vm.TrustManagerImpl(anchors)};
    }

    public final TrustManager[] getTrustManagers() {
        if (managers == null) {
            throw new IllegalStateException("TrustManagerFactoryImpl is not initialized");
        }
        return (TrustManager[]) managers.clone();
    }
}
