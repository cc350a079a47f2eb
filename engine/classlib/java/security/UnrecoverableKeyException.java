package java.security;

public class UnrecoverableKeyException extends GeneralSecurityException {
    public UnrecoverableKeyException() {
        super();
    }

    public UnrecoverableKeyException(String message) {
        super(message);
    }
}
