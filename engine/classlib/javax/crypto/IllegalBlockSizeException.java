package javax.crypto;

public class IllegalBlockSizeException extends java.security.GeneralSecurityException {
    public IllegalBlockSizeException() {
        super();
    }

    public IllegalBlockSizeException(String message) {
        super(message);
    }
}
