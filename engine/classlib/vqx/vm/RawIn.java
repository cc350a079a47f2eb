package vqx.vm;

import java.io.IOException;
import java.io.InputStream;
import java.net.SocketTimeoutException;

/**
 * The bytes of an HTTP response as the socket delivers them, through a
 * buffer of 4096 bytes; every read refills it at most once. While the
 * response head is read, the reads share one deadline: the socket's read
 * time-out restarts with every byte, so a server that sends a byte now and
 * then would otherwise hold the game's thread for ever.
 */
class RawIn extends InputStream {
    /** Longest line of a response head; a longer one is refused, so a hostile server cannot fill the heap. */
    static final int MAX_LINE = 65536;

    private final int handle;
    private final byte[] buf = new byte[4096];
    private int pos;
    private int len;
    /** The read time-out (ms) of the connection. */
    private int silence;
    /** System.nanoTime() by which the head must be complete; only while headDue is set. */
    private long headEnd;
    private boolean headDue;

    RawIn(int handle) {
        this.handle = handle;
    }

    /** From now on the reads must bring the whole head within limit ms (silence: the socket's read time-out). */
    void startHead(int limit, int silence) {
        this.silence = silence;
        headEnd = System.nanoTime() + (long) limit * 1000000L;
        headDue = true;
    }

    /** The head is read: the body's reads wait at most the read time-out each, as before. */
    void endHead() {
        if (headDue) {
            headDue = false;
            Net.setTimeout(handle, silence);
        }
    }

    /** False at the end of the stream. */
    private boolean fill() throws IOException {
        if (pos < len) {
            return true;
        }
        if (headDue) {
            long left = (headEnd - System.nanoTime()) / 1000000L;
            if (left <= 0) {
                throw new SocketTimeoutException("Read timed out");
            }
            Net.setTimeout(handle, silence > 0 && silence < left ? silence : (int) Math.min(left, Integer.MAX_VALUE));
        }
        int n = Net.read(handle, buf, 0, buf.length);
        if (n <= 0) {
            return false;
        }
        pos = 0;
        len = n;
        return true;
    }

    public int read() throws IOException {
        return fill() ? buf[pos++] & 0xFF : -1;
    }

    public int read(byte[] b, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > b.length - len) {
            throw new IndexOutOfBoundsException();
        }
        if (len == 0) {
            return 0;
        }
        if (!fill()) {
            return -1;
        }
        int n = Math.min(len, this.len - pos);
        System.arraycopy(buf, pos, b, off, n);
        pos += n;
        return n;
    }

    public int available() throws IOException {
        return len - pos;
    }

    /** Bytes up to a line feed, carriage returns dropped, one char per byte; null at the end. */
    String readLine() throws IOException {
        StringBuffer line = new StringBuffer();
        boolean any = false;
        while (fill()) {
            any = true;
            int c = buf[pos++] & 0xFF;
            if (c == '\n') {
                return line.toString();
            }
            if (c != '\r') {
                if (line.length() >= MAX_LINE) {
                    throw new IOException("HTTP line too long");
                }
                line.append((char) c);
            }
        }
        return any ? line.toString() : null;
    }

    /** Forgets what is buffered: after the connection is closed nothing more is read. */
    void drop() {
        pos = 0;
        len = 0;
    }
}
