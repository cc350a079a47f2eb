package java.security;

import java.security.cert.Certificate;
import java.util.Enumeration;
import java.util.Vector;

/**
 * A store of trusted certificates under aliases (no keys). Aliases compare
 * ignoring case and keep their insertion order. Nothing is read from or
 * written to streams: load(null, ...) starts an empty store.
 */
public class KeyStore {
    private final String type;
    private boolean loaded;
    private final Vector<String> aliases = new Vector<String>();
    private final Vector<Certificate> certs = new Vector<Certificate>();

    protected KeyStore(String type) {
        this.type = type;
    }

    public static KeyStore getInstance(String type) throws KeyStoreException {
        if (type == null) {
            throw new NullPointerException("null type name");
        }
        return new KeyStore(type);
    }

    public static final String getDefaultType() {
        return "pkcs12";
    }

    public final String getType() {
        return type;
    }

    public final void load(java.io.InputStream stream, char[] password)
            throws java.io.IOException, NoSuchAlgorithmException, java.security.cert.CertificateException {
        if (stream != null) {
            throw new java.io.IOException("KeyStore " + type + ": loading from a stream is not supported");
        }
        aliases.removeAllElements();
        certs.removeAllElements();
        loaded = true;
    }

    private void requireLoaded() throws KeyStoreException {
        if (!loaded) {
            throw new KeyStoreException("Uninitialized keystore");
        }
    }

    private int indexOf(String alias) {
        for (int i = 0; i < aliases.size(); i++) {
            if (aliases.elementAt(i).equalsIgnoreCase(alias)) {
                return i;
            }
        }
        return -1;
    }

    public final void setCertificateEntry(String alias, Certificate cert) throws KeyStoreException {
        requireLoaded();
        if (alias == null || cert == null) {
            throw new NullPointerException();
        }
        int i = indexOf(alias);
        if (i >= 0) {
            certs.setElementAt(cert, i);
        } else {
            aliases.addElement(alias);
            certs.addElement(cert);
        }
    }

    public final Certificate getCertificate(String alias) throws KeyStoreException {
        requireLoaded();
        int i = alias == null ? -1 : indexOf(alias);
        return i < 0 ? null : certs.elementAt(i);
    }

    public final void deleteEntry(String alias) throws KeyStoreException {
        requireLoaded();
        int i = alias == null ? -1 : indexOf(alias);
        if (i >= 0) {
            aliases.removeElementAt(i);
            certs.removeElementAt(i);
        }
    }

    public final Enumeration<String> aliases() throws KeyStoreException {
        requireLoaded();
        Vector<String> copy = new Vector<String>();
        for (int i = 0; i < aliases.size(); i++) {
            copy.addElement(aliases.elementAt(i));
        }
        return copy.elements();
    }

    public final boolean containsAlias(String alias) throws KeyStoreException {
        requireLoaded();
        return alias != null && indexOf(alias) >= 0;
    }

    public final boolean isCertificateEntry(String alias) throws KeyStoreException {
        return containsAlias(alias);
    }

    public final boolean isKeyEntry(String alias) throws KeyStoreException {
        requireLoaded();
        return false;
    }

    public final int size() throws KeyStoreException {
        requireLoaded();
        return aliases.size();
    }
}
