package vqx.vm;

import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import javax.microedition.io.SocketConnection;

/** A "socket://host:port" connection: one TCP stream, unbuffered both ways. */
public final class SocketConn implements SocketConnection {
    private final String host;
    private final int port;
    final int handle;
    private boolean closed;
    private InputStream in;
    private OutputStream out;

    private SocketConn(String host, int port, int handle) {
        this.host = host;
        this.port = port;
        this.handle = handle;
    }

    /** Parameters after ';' are ignored; an empty host would be a server socket. */
    public static SocketConn open(String url) throws IOException {
        int slashes = url.indexOf("//");
        String rest = slashes < 0 ? url.substring(url.indexOf(':') + 1) : url.substring(slashes + 2);
        int semicolon = rest.indexOf(';');
        if (semicolon >= 0) {
            rest = rest.substring(0, semicolon);
        }
        int colon = rest.lastIndexOf(':');
        if (colon < 0 || rest.indexOf(']', colon) >= 0) {
            throw new IllegalArgumentException(url);
        }
        String host = rest.substring(0, colon);
        int port;
        try {
            port = Integer.parseInt(rest.substring(colon + 1));
        } catch (NumberFormatException e) {
            throw new IllegalArgumentException(url);
        }
        if (host.length() == 0) {
            throw new IOException("server socket not supported");
        }
        return new SocketConn(host, port, Net.connect(Net.address(host), port));
    }

    boolean isClosed() {
        return closed;
    }

    public InputStream openInputStream() throws IOException {
        if (in == null) {
            in = new SocketIn(this);
        }
        return in;
    }

    public DataInputStream openDataInputStream() throws IOException {
        return new DataInputStream(openInputStream());
    }

    public OutputStream openOutputStream() throws IOException {
        if (out == null) {
            out = new SocketOut(this);
        }
        return out;
    }

    public DataOutputStream openDataOutputStream() throws IOException {
        return new DataOutputStream(openOutputStream());
    }

    public void close() throws IOException {
        if (closed) {
            return;
        }
        closed = true;
        Net.close(handle);
    }

    public void setSocketOption(byte option, int value) {
    }

    public int getSocketOption(byte option) {
        return 0;
    }

    public String getLocalAddress() {
        return "127.0.0.1";
    }

    public int getLocalPort() {
        return 0;
    }

    public String getAddress() {
        return host;
    }

    public int getPort() {
        return port;
    }
}
