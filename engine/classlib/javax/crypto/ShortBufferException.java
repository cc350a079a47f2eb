package javax.crypto;

public class ShortBufferException extends java.security.GeneralSecurityException {
    public ShortBufferException() {
        super();
    }

    public ShortBufferException(String message) {
        super(message);
    }
}
