package vqx.vm;

import java.io.IOException;
import java.io.InputStream;

/** The input of a socket connection; closing it closes the connection. */
public class SocketIn extends InputStream {
    private final SocketConn conn;
    private final byte[] one = new byte[1];

    SocketIn(SocketConn conn) {
        this.conn = conn;
    }

    public int read() throws IOException {
        return read(one, 0, 1) <= 0 ? -1 : one[0] & 0xFF;
    }

    public int read(byte[] b, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > b.length - len) {
            throw new IndexOutOfBoundsException();
        }
        if (len == 0) {
            return 0;
        }
        if (conn.isClosed()) {
            throw new IOException("socket closed");
        }
        return Net.read(conn.handle, b, off, len);
    }

    public int available() throws IOException {
        return conn.isClosed() ? 0 : Net.available(conn.handle);
    }

    public void close() throws IOException {
        conn.close();
    }
}
