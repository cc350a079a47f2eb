package java.security;

public class KeyException extends GeneralSecurityException {
    public KeyException() {
        super();
    }

    public KeyException(String message) {
        super(message);
    }
}
