package java.nio;

/**
 * A view of float elements over the bytes of a ByteBuffer: element k is the 4
 * bytes at hb[base + k * 4] in the view's byte order, so writes through
 * either buffer show in the other.
 */
public class FloatBuffer extends Buffer {
    final byte[] hb;
    final int base;
    final boolean bigEndian;

    FloatBuffer(byte[] hb, int base, int capacity, int limit, int position, int mark, boolean bigEndian) {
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

    public FloatBuffer slice() {
        int rem = remaining();
        return new FloatBuffer(hb, base + position() * 4, rem, rem, 0, -1, bigEndian);
    }

    public FloatBuffer duplicate() {
        return new FloatBuffer(hb, base, capacity(), limit(), position(), markValue(), bigEndian);
    }

    public FloatBuffer position(int newPosition) {
        super.position(newPosition);
        return this;
    }

    public FloatBuffer limit(int newLimit) {
        super.limit(newLimit);
        return this;
    }

    public FloatBuffer mark() {
        super.mark();
        return this;
    }

    public FloatBuffer reset() {
        super.reset();
        return this;
    }

    public FloatBuffer clear() {
        super.clear();
        return this;
    }

    public FloatBuffer flip() {
        super.flip();
        return this;
    }

    public FloatBuffer rewind() {
        super.rewind();
        return this;
    }

    private long read(int index) {
        return getBits(hb, base + index * 4, 4, bigEndian);
    }

    private void write(int index, long bits) {
        putBits(hb, base + index * 4, 4, bits, bigEndian);
    }

    public float get() {
        return Float.intBitsToFloat((int) read(nextGet(1)));
    }

    public float get(int index) {
        return Float.intBitsToFloat((int) read(checkIndex(index, 1)));
    }

    public FloatBuffer put(float v) {
        write(nextPut(1), Float.floatToIntBits(v));
        return this;
    }

    public FloatBuffer put(int index, float v) {
        write(checkIndex(index, 1), Float.floatToIntBits(v));
        return this;
    }

    public FloatBuffer get(float[] dst) {
        return get(dst, 0, dst.length);
    }

    public FloatBuffer get(float[] dst, int off, int length) {
        checkRange(off, length, dst.length);
        int at = nextGet(length);
        for (int k = 0; k < length; k++) {
            dst[off + k] = Float.intBitsToFloat((int) read(at + k));
        }
        return this;
    }

    public FloatBuffer put(float[] src) {
        return put(src, 0, src.length);
    }

    public FloatBuffer put(float[] src, int off, int length) {
        checkRange(off, length, src.length);
        int at = nextPut(length);
        for (int k = 0; k < length; k++) {
            float v = src[off + k];
            write(at + k, Float.floatToIntBits(v));
        }
        return this;
    }
}
