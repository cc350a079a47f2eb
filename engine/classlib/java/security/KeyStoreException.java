package java.security;

public class KeyStoreException extends GeneralSecurityException {
    public KeyStoreException() {
        super();
    }

    public KeyStoreException(String message) {
        super(message);
    }
}
