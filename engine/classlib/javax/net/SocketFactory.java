package javax.net;

/** Carries connection settings; sockets are opened through the platform's own connections. */
public abstract class SocketFactory {
    protected SocketFactory() {
    }

    public static SocketFactory getDefault() {
        return javax.net.ssl.SSLSocketFactory.getDefault();
    }
}
