package java.security;

public class GeneralSecurityException extends Exception {
    public GeneralSecurityException() {
        super();
    }

    public GeneralSecurityException(String message) {
        super(message);
    }
}
