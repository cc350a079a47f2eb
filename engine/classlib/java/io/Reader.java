package java.io;

/**
 * Base of the character readers. lock is what the methods of a subclass
 * synchronise on: the reader itself, or the object given to the constructor
 * (usually the wrapped stream or reader).
 */
public abstract class Reader {
    protected Object lock;

    protected Reader() {
        this.lock = this;
    }

    protected Reader(Object lock) {
        if (lock == null) {
            throw new NullPointerException();
        }
        this.lock = lock;
    }

    /** The next char, or -1 at the end of the stream. */
    public int read() throws IOException {
        char[] one = new char[1];
        return read(one, 0, 1) == -1 ? -1 : one[0];
    }

    public int read(char[] cbuf) throws IOException {
        return read(cbuf, 0, cbuf.length);
    }

    public abstract int read(char[] cbuf, int off, int len) throws IOException;

    /** Reads and drops up to n chars; fewer only at the end of the stream. */
    public long skip(long n) throws IOException {
        if (n < 0L) {
            throw new IllegalArgumentException("skip value is negative");
        }
        char[] scratch = new char[(int) Math.min(n, 8192L)];
        synchronized (lock) {
            long remaining = n;
            while (remaining > 0) {
                int count = read(scratch, 0, (int) Math.min(remaining, (long) scratch.length));
                if (count == -1) {
                    break;
                }
                remaining -= count;
            }
            return n - remaining;
        }
    }

    public boolean ready() throws IOException {
        return false;
    }

    public boolean markSupported() {
        return false;
    }

    public void mark(int readAheadLimit) throws IOException {
        throw new IOException("mark() not supported");
    }

    public void reset() throws IOException {
        throw new IOException("reset() not supported");
    }

    public abstract void close() throws IOException;
}
