package java.nio;

/**
 * A view of double elements over the bytes of a ByteBuffer: element k is the 8
 * bytes at hb[base + k * 8] in the view's byte order, so writes through
 * either buffer show in the other.
 */
public class DoubleBuffer extends Buffer {
    final byte[] hb;
    final int base;
    final boolean bigEndian;

    DoubleBuffer(byte[] hb, int base, int capacity, int limit, int position, int mark, boolean bigEndian) {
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

    public DoubleBuffer slice() {
        int rem = remaining();
        return new DoubleBuffer(hb, base + position() * 8, rem, rem, 0, -1, bigEndian);
    }

    public DoubleBuffer duplicate() {
        return new DoubleBuffer(hb, base, capacity(), limit(), position(), markValue(), bigEndian);
    }

    public DoubleBuffer position(int newPosition) {
        super.position(newPosition);
        return this;
    }

    public DoubleBuffer limit(int newLimit) {
        super.limit(newLimit);
        return this;
    }

    public DoubleBuffer mark() {
        super.mark();
        return this;
    }

    public DoubleBuffer reset() {
        super.reset();
        return this;
    }

    public DoubleBuffer clear() {
        super.clear();
        return this;
    }

    public DoubleBuffer flip() {
        super.flip();
        return this;
    }

    public DoubleBuffer rewind() {
        super.rewind();
        return this;
    }

    private long read(int index) {
        return getBits(hb, base + index * 8, 8, bigEndian);
    }

    private void write(int index, long bits) {
        putBits(hb, base + index * 8, 8, bits, bigEndian);
    }

    public double get() {
        return Double.longBitsToDouble(read(nextGet(1)));
    }

    public double get(int index) {
        return Double.longBitsToDouble(read(checkIndex(index, 1)));
    }

    public DoubleBuffer put(double v) {
        write(nextPut(1), Double.doubleToLongBits(v));
        return this;
    }

    public DoubleBuffer put(int index, double v) {
        write(checkIndex(index, 1), Double.doubleToLongBits(v));
        return this;
    }

    public DoubleBuffer get(double[] dst) {
        return get(dst, 0, dst.length);
    }

    public DoubleBuffer get(double[] dst, int off, int length) {
        checkRange(off, length, dst.length);
        int at = nextGet(length);
        for (int k = 0; k < length; k++) {
            dst[off + k] = Double.longBitsToDouble(read(at + k));
        }
        return this;
    }

    public DoubleBuffer put(double[] src) {
        return put(src, 0, src.length);
    }

    public DoubleBuffer put(double[] src, int off, int length) {
        checkRange(off, length, src.length);
        int at = nextPut(length);
        for (int k = 0; k < length; k++) {
            double v = src[off + k];
            write(at + k, Double.doubleToLongBits(v));
        }
        return this;
    }
}
