package java.nio;

/**
 * The cursor part of every buffer: capacity, limit, position and mark (-1
 * for none). The typed buffers keep their elements in a byte array and read
 * and write them through the static helpers here, in either byte order.
 */
public abstract class Buffer {
    private final int capacity;
    private int limit;
    private int position;
    private int mark;

    Buffer(int capacity, int limit, int position, int mark) {
        this.capacity = capacity;
        this.limit = limit;
        this.position = position;
        this.mark = mark;
    }

    public final int capacity() {
        return capacity;
    }

    public final int position() {
        return position;
    }

    public Buffer position(int newPosition) {
        if (newPosition < 0 || newPosition > limit) {
            throw new IllegalArgumentException("Bad position " + newPosition);
        }
        if (mark > newPosition) {
            mark = -1;
        }
        position = newPosition;
        return this;
    }

    public final int limit() {
        return limit;
    }

    /** Position and mark beyond the new limit are pulled back to it. */
    public Buffer limit(int newLimit) {
        if (newLimit < 0 || newLimit > capacity) {
            throw new IllegalArgumentException("Bad limit " + newLimit);
        }
        limit = newLimit;
        if (position > newLimit) {
            position = newLimit;
        }
        if (mark > newLimit) {
            mark = newLimit;
        }
        return this;
    }

    public Buffer mark() {
        mark = position;
        return this;
    }

    public Buffer reset() {
        if (mark < 0) {
            throw new InvalidMarkException();
        }
        position = mark;
        return this;
    }

    public Buffer clear() {
        position = 0;
        limit = capacity;
        mark = -1;
        return this;
    }

    public Buffer flip() {
        limit = position;
        position = 0;
        mark = -1;
        return this;
    }

    public Buffer rewind() {
        position = 0;
        mark = -1;
        return this;
    }

    public final int remaining() {
        return limit - position;
    }

    public final boolean hasRemaining() {
        return position < limit;
    }

    public boolean isReadOnly() {
        return false;
    }

    public boolean isDirect() {
        return false;
    }

    public abstract boolean hasArray();

    public String toString() {
        return getClass().getName() + "[pos=" + position + " lim=" + limit + " cap=" + capacity + "]";
    }

    final int markValue() {
        return mark;
    }

    final void discardMark() {
        mark = -1;
    }

    /** The position of a relative get of n elements, which moves past them. */
    final int nextGet(int n) {
        if (limit - position < n) {
            throw new BufferUnderflowException();
        }
        int at = position;
        position += n;
        return at;
    }

    /** The position of a relative put of n elements, which moves past them. */
    final int nextPut(int n) {
        if (limit - position < n) {
            throw new BufferOverflowException();
        }
        int at = position;
        position += n;
        return at;
    }

    /** An absolute index of an access that spans n elements. */
    final int checkIndex(int index, int n) {
        if (index < 0 || n > limit - index) {
            throw new IndexOutOfBoundsException("Index: " + index);
        }
        return index;
    }

    static void checkRange(int offset, int length, int size) {
        if (offset < 0 || length < 0 || offset > size - length) {
            throw new IndexOutOfBoundsException();
        }
    }

    /** n bytes at the index, as an unsigned number in the byte order. */
    static long getBits(byte[] b, int at, int n, boolean bigEndian) {
        long v = 0;
        for (int k = 0; k < n; k++) {
            int i = bigEndian ? at + k : at + n - 1 - k;
            v = (v << 8) | (b[i] & 0xFF);
        }
        return v;
    }

    static void putBits(byte[] b, int at, int n, long v, boolean bigEndian) {
        for (int k = n - 1; k >= 0; k--) {
            int i = bigEndian ? at + k : at + n - 1 - k;
            b[i] = (byte) v;
            v >>>= 8;
        }
    }
}
