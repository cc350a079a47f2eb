package javax.microedition.pki;

/** The certificate of a secure connection's server, as SecurityInfo hands it out. */
public interface Certificate {
    String getSubject();

    String getIssuer();

    String getType();

    String getVersion();

    String getSigAlgName();

    long getNotBefore();

    long getNotAfter();

    String getSerialNumber();
}
