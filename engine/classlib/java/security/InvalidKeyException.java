package java.security;

public class InvalidKeyException extends KeyException {
    public InvalidKeyException() {
        super();
    }

    public InvalidKeyException(String message) {
        super(message);
    }
}
