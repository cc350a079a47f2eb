package javax.net.ssl;

public class SSLPeerUnverifiedException extends SSLException {
    public SSLPeerUnverifiedException() {
        super();
    }

    public SSLPeerUnverifiedException(String message) {
        super(message);
    }
}
