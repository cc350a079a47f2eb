package vqx.vm;

import java.io.IOException;
import java.io.InputStream;

/** A body of a known length: that many bytes, then the end; a connection that ends sooner is an IOException. */
class LimitedIn extends InputStream {
    private final InputStream in;
    private long left;

    LimitedIn(InputStream in, long left) {
        this.in = in;
        this.left = left;
    }

    boolean expectsMore() {
        return left > 0;
    }

    public int read() throws IOException {
        if (left <= 0) {
            return -1;
        }
        int c = in.read();
        if (c < 0) {
            throw cut();
        }
        left--;
        return c;
    }

    public int read(byte[] b, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > b.length - len) {
            throw new IndexOutOfBoundsException();
        }
        if (len == 0) {
            return 0;
        }
        if (left <= 0) {
            return -1;
        }
        int n = in.read(b, off, (int) Math.min(len, left));
        if (n < 0) {
            throw cut();
        }
        left -= n;
        return n;
    }

    /** The connection ended before the declared length: the body is cut, not complete. */
    private static IOException cut() {
        return new IOException("Premature EOF");
    }

    /** What is still expected, whether or not it has arrived. */
    public int available() {
        return (int) Math.min(left, Integer.MAX_VALUE);
    }

    public void close() throws IOException {
        in.close();
    }
}
