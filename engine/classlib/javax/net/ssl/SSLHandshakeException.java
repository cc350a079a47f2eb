package javax.net.ssl;

public class SSLHandshakeException extends SSLException {
    public SSLHandshakeException() {
        super();
    }

    public SSLHandshakeException(String message) {
        super(message);
    }
}
