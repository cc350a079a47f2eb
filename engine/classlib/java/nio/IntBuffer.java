package java.nio;

/**
 * A view of int elements over the bytes of a ByteBuffer: element k is the 4
 * bytes at hb[base + k * 4] in the view's byte order, so writes through
 * either buffer show in the other.
 */
public class IntBuffer extends Buffer {
    final byte[] hb;
    final int base;
    final boolean bigEndian;

    IntBuffer(byte[] hb, int base, int capacity, int limit, int position, int mark, boolean bigEndian) {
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

    public IntBuffer slice() {
        int rem = remaining();
        return new IntBuffer(hb, base + position() * 4, rem, rem, 0, -1, bigEndian);
    }

    public IntBuffer duplicate() {
        return new IntBuffer(hb, base, capacity(), limit(), position(), markValue(), bigEndian);
    }

    public IntBuffer position(int newPosition) {
        super.position(newPosition);
        return this;
    }

    public IntBuffer limit(int newLimit) {
        super.limit(newLimit);
        return this;
    }

    public IntBuffer mark() {
        super.mark();
        return this;
    }

    public IntBuffer reset() {
        super.reset();
        return this;
    }

    public IntBuffer clear() {
        super.clear();
        return this;
    }

    public IntBuffer flip() {
        super.flip();
        return this;
    }

    public IntBuffer rewind() {
        super.rewind();
        return this;
    }

    private long read(int index) {
        return getBits(hb, base + index * 4, 4, bigEndian);
    }

    private void write(int index, long bits) {
        putBits(hb, base + index * 4, 4, bits, bigEndian);
    }

    public int get() {
        return (int) read(nextGet(1));
    }

    public int get(int index) {
        return (int) read(checkIndex(index, 1));
    }

    public IntBuffer put(int v) {
        write(nextPut(1), v);
        return this;
    }

    public IntBuffer put(int index, int v) {
        write(checkIndex(index, 1), v);
        return this;
    }

    public IntBuffer get(int[] dst) {
        return get(dst, 0, dst.length);
    }

    public IntBuffer get(int[] dst, int off, int length) {
        checkRange(off, length, dst.length);
        int at = nextGet(length);
        for (int k = 0; k < length; k++) {
            dst[off + k] = (int) read(at + k);
        }
        return this;
    }

    public IntBuffer put(int[] src) {
        return put(src, 0, src.length);
    }

    public IntBuffer put(int[] src, int off, int length) {
        checkRange(off, length, src.length);
        int at = nextPut(length);
        for (int k = 0; k < length; k++) {
            int v = src[off + k];
            write(at + k, v);
        }
        return this;
    }
}
