package java.security;

public class InvalidAlgorithmParameterException extends GeneralSecurityException {
    public InvalidAlgorithmParameterException() {
        super();
    }

    public InvalidAlgorithmParameterException(String message) {
        super(message);
    }
}
