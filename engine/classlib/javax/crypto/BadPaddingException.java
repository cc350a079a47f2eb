package javax.crypto;

public class BadPaddingException extends java.security.GeneralSecurityException {
    public BadPaddingException() {
        super();
    }

    public BadPaddingException(String message) {
        super(message);
    }
}
