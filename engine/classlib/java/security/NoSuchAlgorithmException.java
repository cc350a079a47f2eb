package java.security;

public class NoSuchAlgorithmException extends GeneralSecurityException {
    public NoSuchAlgorithmException() {
        super();
    }

    public NoSuchAlgorithmException(String message) {
        super(message);
    }
}
