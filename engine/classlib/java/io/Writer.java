package java.io;

/**
 * Base of the character writers. lock is what the methods of a subclass
 * synchronise on: the writer itself, or the object given to the constructor.
 */
public abstract class Writer {
    protected Object lock;

    protected Writer() {
        this.lock = this;
    }

    protected Writer(Object lock) {
        if (lock == null) {
            throw new NullPointerException();
        }
        this.lock = lock;
    }

    /** The low 16 bits of c as one char. */
    public void write(int c) throws IOException {
        synchronized (lock) {
            char[] one = new char[1];
            one[0] = (char) c;
            write(one, 0, 1);
        }
    }

    public void write(char[] cbuf) throws IOException {
        write(cbuf, 0, cbuf.length);
    }

    public abstract void write(char[] cbuf, int off, int len) throws IOException;

    public void write(String str) throws IOException {
        write(str, 0, str.length());
    }

    /** Out-of-range off or len fail in String.getChars, before anything is written. */
    public void write(String str, int off, int len) throws IOException {
        synchronized (lock) {
            char[] chars = new char[len < 0 ? 0 : len];
            str.getChars(off, off + len, chars, 0);
            write(chars, 0, len);
        }
    }

    public abstract void flush() throws IOException;

    public abstract void close() throws IOException;
}
