package java.io;

/**
 * Collects chars in cb[0, nextChar) and hands them on when the buffer is
 * full, on flush and on close; a write at least as large as the buffer goes
 * straight through. out is null once closed.
 */
public class BufferedWriter extends Writer {
    private Writer out;
    private char[] cb;
    private int nextChar;

    public BufferedWriter(Writer out, int size) {
        super(out);
        if (size <= 0) {
            throw new IllegalArgumentException("Buffer size <= 0");
        }
        this.out = out;
        this.cb = new char[size];
    }

    public BufferedWriter(Writer out) {
        this(out, 8192);
    }

    private void ensureOpen() throws IOException {
        if (out == null) {
            throw new IOException("Stream closed");
        }
    }

    private void flushBuffer() throws IOException {
        ensureOpen();
        if (nextChar == 0) {
            return;
        }
        out.write(cb, 0, nextChar);
        nextChar = 0;
    }

    public void write(int c) throws IOException {
        synchronized (lock) {
            ensureOpen();
            if (nextChar >= cb.length) {
                flushBuffer();
            }
            cb[nextChar++] = (char) c;
        }
    }

    public void write(char[] cbuf, int off, int len) throws IOException {
        synchronized (lock) {
            ensureOpen();
            if (off < 0 || len < 0 || len > cbuf.length - off) {
                throw new IndexOutOfBoundsException();
            }
            if (len == 0) {
                return;
            }
            if (len >= cb.length) {
                flushBuffer();
                out.write(cbuf, off, len);
                return;
            }
            int from = off;
            int end = off + len;
            while (from < end) {
                int n = Math.min(cb.length - nextChar, end - from);
                System.arraycopy(cbuf, from, cb, nextChar, n);
                from += n;
                nextChar += n;
                if (nextChar >= cb.length) {
                    flushBuffer();
                }
            }
        }
    }

    public void write(String s, int off, int len) throws IOException {
        synchronized (lock) {
            ensureOpen();
            if (off < 0 || len < 0 || off > s.length() - len) {
                throw new IndexOutOfBoundsException();
            }
            int from = off;
            int end = off + len;
            while (from < end) {
                int n = Math.min(cb.length - nextChar, end - from);
                s.getChars(from, from + n, cb, nextChar);
                from += n;
                nextChar += n;
                if (nextChar >= cb.length) {
                    flushBuffer();
                }
            }
        }
    }

    public void newLine() throws IOException {
        write('\n');
    }

    public void flush() throws IOException {
        synchronized (lock) {
            flushBuffer();
            out.flush();
        }
    }

    /** The wrapped writer is closed even when the last flush fails. */
    public void close() throws IOException {
        synchronized (lock) {
            if (out == null) {
                return;
            }
            try {
                flushBuffer();
            } finally {
                out.close();
                out = null;
                cb = null;
            }
        }
    }
}
