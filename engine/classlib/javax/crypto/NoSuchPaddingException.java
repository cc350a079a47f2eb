package javax.crypto;

public class NoSuchPaddingException extends java.security.GeneralSecurityException {
    public NoSuchPaddingException() {
        super();
    }

    public NoSuchPaddingException(String message) {
        super(message);
    }
}
