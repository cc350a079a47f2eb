package java.nio;

/**
 * A view of short elements over the bytes of a ByteBuffer: element k is the 2
 * bytes at hb[base + k * 2] in the view's byte order, so writes through
 * either buffer show in the other.
 */
public class ShortBuffer extends Buffer {
    final byte[] hb;
    final int base;
    final boolean bigEndian;

    ShortBuffer(byte[] hb, int base, int capacity, int limit, int position, int mark, boolean bigEndian) {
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

    public ShortBuffer slice() {
        int rem = remaining();
        return new ShortBuffer(hb, base + position() * 2, rem, rem, 0, -1, bigEndian);
    }

    public ShortBuffer duplicate() {
        return new ShortBuffer(hb, base, capacity(), limit(), position(), markValue(), bigEndian);
    }

    public ShortBuffer position(int newPosition) {
        super.position(newPosition);
        return this;
    }

    public ShortBuffer limit(int newLimit) {
        super.limit(newLimit);
        return this;
    }

    public ShortBuffer mark() {
        super.mark();
        return this;
    }

    public ShortBuffer reset() {
        super.reset();
        return this;
    }

    public ShortBuffer clear() {
        super.clear();
        return this;
    }

    public ShortBuffer flip() {
        super.flip();
        return this;
    }

    public ShortBuffer rewind() {
        super.rewind();
        return this;
    }

    private long read(int index) {
        return getBits(hb, base + index * 2, 2, bigEndian);
    }

    private void write(int index, long bits) {
        putBits(hb, base + index * 2, 2, bits, bigEndian);
    }

    public short get() {
        return (short) read(nextGet(1));
    }

    public short get(int index) {
        return (short) read(checkIndex(index, 1));
    }

    public ShortBuffer put(short v) {
        write(nextPut(1), v);
        return this;
    }

    public ShortBuffer put(int index, short v) {
        write(checkIndex(index, 1), v);
        return this;
    }

    public ShortBuffer get(short[] dst) {
        return get(dst, 0, dst.length);
    }

    public ShortBuffer get(short[] dst, int off, int length) {
        checkRange(off, length, dst.length);
        int at = nextGet(length);
        for (int k = 0; k < length; k++) {
            dst[off + k] = (short) read(at + k);
        }
        return this;
    }

    public ShortBuffer put(short[] src) {
        return put(src, 0, src.length);
    }

    public ShortBuffer put(short[] src, int off, int length) {
        checkRange(off, length, src.length);
        int at = nextPut(length);
        for (int k = 0; k < length; k++) {
            short v = src[off + k];
            write(at + k, v);
        }
        return this;
    }
}
