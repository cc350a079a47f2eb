package java.io;

/**
 * Collects written bytes in a growing array; count bytes of buf are valid.
 * The array grows to the larger of twice its size and the size needed.
 */
public class ByteArrayOutputStream extends OutputStream {
    protected byte[] buf;
    protected int count;

    public ByteArrayOutputStream() {
        this(32);
    }

    public ByteArrayOutputStream(int size) {
        if (size < 0) {
            throw new IllegalArgumentException("Negative initial size: " + size);
        }
        buf = new byte[size];
    }

    /** needed is negative when count + len overflowed: no array can hold that. */
    private void ensureCapacity(int needed) {
        if (needed < 0) {
            throw new OutOfMemoryError();
        }
        if (needed <= buf.length) {
            return;
        }
        int grown = buf.length << 1;
        if (grown < needed) {
            grown = needed;
        }
        byte[] larger = new byte[grown];
        System.arraycopy(buf, 0, larger, 0, count);
        buf = larger;
    }

    public synchronized void write(int b) {
        ensureCapacity(count + 1);
        buf[count++] = (byte) b;
    }

    public synchronized void write(byte[] b, int off, int len) {
        if (off < 0 || len < 0 || len > b.length - off) {
            throw new IndexOutOfBoundsException();
        }
        ensureCapacity(count + len);
        System.arraycopy(b, off, buf, count, len);
        count += len;
    }

    public synchronized void reset() {
        count = 0;
    }

    public synchronized byte[] toByteArray() {
        byte[] copy = new byte[count];
        System.arraycopy(buf, 0, copy, 0, count);
        return copy;
    }

    public synchronized int size() {
        return count;
    }

    /** The bytes decoded as String(byte[], int, int) does. */
    public synchronized String toString() {
        return new String(buf, 0, count);
    }

    public void close() throws IOException {
    }
}
