package java.nio;

/**
 * A view of long elements over the bytes of a ByteBuffer: element k is the 8
 * bytes at hb[base + k * 8] in the view's byte order, so writes through
 * either buffer show in the other.
 */
public class LongBuffer extends Buffer {
    final byte[] hb;
    final int base;
    final boolean bigEndian;

    LongBuffer(byte[] hb, int base, int capacity, int limit, int position, int mark, boolean bigEndian) {
        super(capacity, limit, position, mark);
        this.hb = hb;
        this.base = base;
        this.bigEndian = bigEndian;
    }

    public final ByteOrder order() {
        return bigEndian ? ByteOrder.BIG_ENDIAN : ByteOrder.LITTLE_ENDIAN;
    }

    public final boolean hasArray() {
        return false;
    }

    public LongBuffer slice() {
        int rem = remaining();
        return new LongBuffer(hb, base + position() * 8, rem, rem, 0, -1, bigEndian);
    }

    public LongBuffer duplicate() {
        return new LongBuffer(hb, base, capacity(), limit(), position(), markValue(), bigEndian);
    }

    public LongBuffer position(int newPosition) {
        super.position(newPosition);
        return this;
    }

    public LongBuffer limit(int newLimit) {
        super.limit(newLimit);
        return this;
    }

    public LongBuffer mark() {
        super.mark();
        return this;
    }

    public LongBuffer reset() {
        super.reset();
        return this;
    }

    public LongBuffer clear() {
        super.clear();
        return this;
    }

    public LongBuffer flip() {
        super.flip();
        return this;
    }

    public LongBuffer rewind() {
        super.rewind();
        return this;
    }

    private long read(int index) {
        return getBits(hb, base + index * 8, 8, bigEndian);
    }

    private void write(int index, long bits) {
        putBits(hb, base + index * 8, 8, bits, bigEndian);
    }

    public long get() {
        return read(nextGet(1));
    }

    public long get(int index) {
        return read(checkIndex(index, 1));
    }

    public LongBuffer put(long v) {
        write(nextPut(1), v);
        return this;
    }

    public LongBuffer put(int index, long v) {
        write(checkIndex(index, 1), v);
        return this;
    }

    public LongBuffer get(long[] dst) {
        return get(dst, 0, dst.length);
    }

    public LongBuffer get(long[] dst, int off, int length) {
        checkRange(off, length, dst.length);
        int at = nextGet(length);
        for (int k = 0; k < length; k++) {
            dst[off + k] = read(at + k);
        }
        return this;
    }

    public LongBuffer put(long[] src) {
        return put(src, 0, src.length);
    }

    public LongBuffer put(long[] src, int off, int length) {
        checkRange(off, length, src.length);
        int at = nextPut(length);
        for (int k = 0; k < length; k++) {
            long v = src[off + k];
            write(at + k, v);
        }
        return this;
    }
}
