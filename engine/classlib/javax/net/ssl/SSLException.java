package javax.net.ssl;

public class SSLException extends java.io.IOException {
    public SSLException() {
        super();
    }

    public SSLException(String message) {
        super(message);
    }
}
