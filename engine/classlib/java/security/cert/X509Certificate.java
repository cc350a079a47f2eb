package java.security.cert;

/** A certificate of type X.509. */
public abstract class X509Certificate extends Certificate {
    protected X509Certificate() {
        super("X.509");
    }
}
