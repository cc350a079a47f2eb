package vqx.vm;

import java.io.IOException;
import java.io.OutputStream;

/** The output of a socket connection: every write goes out at once, in full. */
public class SocketOut extends OutputStream {
    private final SocketConn conn;

    SocketOut(SocketConn conn) {
        this.conn = conn;
    }

    public void write(int b) throws IOException {
        write(new byte[] {(byte) b}, 0, 1);
    }

    public void write(byte[] b, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > b.length - len) {
            throw new IndexOutOfBoundsException();
        }
        while (len > 0) {
            if (conn.isClosed()) {
                throw new IOException("socket closed");
            }
            int n = Net.write(conn.handle, b, off, len);
            off += n;
            len -= n;
        }
    }

    public void close() throws IOException {
        conn.close();
    }
}
