package java.nio;

/**
 * Bytes in a heap array (hb, from index offset on) with a byte order for the
 * multi-byte gets and puts. Every buffer is made big-endian; direct and
 * read-only buffers are plain heap buffers here.
 */
public class ByteBuffer extends Buffer implements Comparable<ByteBuffer> {
    final byte[] hb;
    final int offset;
    boolean bigEndian = true;

    ByteBuffer(byte[] hb, int offset, int capacity, int limit, int position, int mark) {
        super(capacity, limit, position, mark);
        this.hb = hb;
        this.offset = offset;
    }

    public static ByteBuffer allocate(int capacity) {
        if (capacity < 0) {
            throw new IllegalArgumentException("Negative capacity: " + capacity);
        }
        return new ByteBuffer(new byte[capacity], 0, capacity, capacity, 0, -1);
    }

    public static ByteBuffer allocateDirect(int capacity) {
        return allocate(capacity);
    }

    public static ByteBuffer wrap(byte[] array) {
        return new ByteBuffer(array, 0, array.length, array.length, 0, -1);
    }

    public static ByteBuffer wrap(byte[] array, int offset, int length) {
        checkRange(offset, length, array.length);
        return new ByteBuffer(array, 0, array.length, offset + length, offset, -1);
    }

    public ByteBuffer slice() {
        int rem = remaining();
        return new ByteBuffer(hb, offset + position(), rem, rem, 0, -1);
    }

    public ByteBuffer duplicate() {
        return new ByteBuffer(hb, offset, capacity(), limit(), position(), markValue());
    }

    /** A duplicate: buffers here are never read-only. */
    public ByteBuffer asReadOnlyBuffer() {
        return duplicate();
    }

    public ByteBuffer compact() {
        int rem = remaining();
        System.arraycopy(hb, offset + position(), hb, offset, rem);
        limit(capacity());
        position(rem);
        discardMark();
        return this;
    }

    public final ByteOrder order() {
        return bigEndian ? ByteOrder.BIG_ENDIAN : ByteOrder.LITTLE_ENDIAN;
    }

    /** Anything but LITTLE_ENDIAN selects big-endian. */
    public final ByteBuffer order(ByteOrder order) {
        bigEndian = order != ByteOrder.LITTLE_ENDIAN;
        return this;
    }

    public final boolean hasArray() {
        return true;
    }

    public final byte[] array() {
        return hb;
    }

    public final int arrayOffset() {
        return offset;
    }

    public ByteBuffer position(int newPosition) {
        super.position(newPosition);
        return this;
    }

    public ByteBuffer limit(int newLimit) {
        super.limit(newLimit);
        return this;
    }

    public ByteBuffer mark() {
        super.mark();
        return this;
    }

    public ByteBuffer reset() {
        super.reset();
        return this;
    }

    public ByteBuffer clear() {
        super.clear();
        return this;
    }

    public ByteBuffer flip() {
        super.flip();
        return this;
    }

    public ByteBuffer rewind() {
        super.rewind();
        return this;
    }

    public byte get() {
        return hb[offset + nextGet(1)];
    }

    public byte get(int index) {
        return hb[offset + checkIndex(index, 1)];
    }

    public ByteBuffer put(byte b) {
        hb[offset + nextPut(1)] = b;
        return this;
    }

    public ByteBuffer put(int index, byte b) {
        hb[offset + checkIndex(index, 1)] = b;
        return this;
    }

    public ByteBuffer get(byte[] dst) {
        return get(dst, 0, dst.length);
    }

    public ByteBuffer get(byte[] dst, int off, int length) {
        checkRange(off, length, dst.length);
        System.arraycopy(hb, offset + nextGet(length), dst, off, length);
        return this;
    }

    public ByteBuffer put(byte[] src) {
        return put(src, 0, src.length);
    }

    public ByteBuffer put(byte[] src, int off, int length) {
        checkRange(off, length, src.length);
        System.arraycopy(src, off, hb, offset + nextPut(length), length);
        return this;
    }

    public ByteBuffer put(ByteBuffer src) {
        if (src == this) {
            throw new IllegalArgumentException("The source buffer is this buffer");
        }
        int n = src.remaining();
        System.arraycopy(src.hb, src.offset + src.nextGet(n), hb, offset + nextPut(n), n);
        return this;
    }

    private long read(int at, int n) {
        return getBits(hb, offset + at, n, bigEndian);
    }

    private void write(int at, int n, long v) {
        putBits(hb, offset + at, n, v, bigEndian);
    }

    public short getShort() {
        return (short) read(nextGet(2), 2);
    }

    public short getShort(int index) {
        return (short) read(checkIndex(index, 2), 2);
    }

    public ByteBuffer putShort(short v) {
        write(nextPut(2), 2, v);
        return this;
    }

    public ByteBuffer putShort(int index, short v) {
        write(checkIndex(index, 2), 2, v);
        return this;
    }

    public char getChar() {
        return (char) read(nextGet(2), 2);
    }

    public char getChar(int index) {
        return (char) read(checkIndex(index, 2), 2);
    }

    public ByteBuffer putChar(char v) {
        write(nextPut(2), 2, v);
        return this;
    }

    public ByteBuffer putChar(int index, char v) {
        write(checkIndex(index, 2), 2, v);
        return this;
    }

    public int getInt() {
        return (int) read(nextGet(4), 4);
    }

    public int getInt(int index) {
        return (int) read(checkIndex(index, 4), 4);
    }

    public ByteBuffer putInt(int v) {
        write(nextPut(4), 4, v);
        return this;
    }

    public ByteBuffer putInt(int index, int v) {
        write(checkIndex(index, 4), 4, v);
        return this;
    }

    public long getLong() {
        return read(nextGet(8), 8);
    }

    public long getLong(int index) {
        return read(checkIndex(index, 8), 8);
    }

    public ByteBuffer putLong(long v) {
        write(nextPut(8), 8, v);
        return this;
    }

    public ByteBuffer putLong(int index, long v) {
        write(checkIndex(index, 8), 8, v);
        return this;
    }

    public float getFloat() {
        return Float.intBitsToFloat(getInt());
    }

    public float getFloat(int index) {
        return Float.intBitsToFloat(getInt(index));
    }

    public ByteBuffer putFloat(float v) {
        return putInt(Float.floatToIntBits(v));
    }

    public ByteBuffer putFloat(int index, float v) {
        return putInt(index, Float.floatToIntBits(v));
    }

    public double getDouble() {
        return Double.longBitsToDouble(getLong());
    }

    public double getDouble(int index) {
        return Double.longBitsToDouble(getLong(index));
    }

    public ByteBuffer putDouble(double v) {
        return putLong(Double.doubleToLongBits(v));
    }

    public ByteBuffer putDouble(int index, double v) {
        return putLong(index, Double.doubleToLongBits(v));
    }

    /** The byte index of the current position, and the element count of a view of that size. */
    private int viewBase() {
        return offset + position();
    }

    public CharBuffer asCharBuffer() {
        int n = remaining() / 2;
        return new CharBuffer(hb, viewBase(), n, n, 0, -1, bigEndian);
    }

    public ShortBuffer asShortBuffer() {
        int n = remaining() / 2;
        return new ShortBuffer(hb, viewBase(), n, n, 0, -1, bigEndian);
    }

    public IntBuffer asIntBuffer() {
        int n = remaining() / 4;
        return new IntBuffer(hb, viewBase(), n, n, 0, -1, bigEndian);
    }

    public LongBuffer asLongBuffer() {
        int n = remaining() / 8;
        return new LongBuffer(hb, viewBase(), n, n, 0, -1, bigEndian);
    }

    public FloatBuffer asFloatBuffer() {
        int n = remaining() / 4;
        return new FloatBuffer(hb, viewBase(), n, n, 0, -1, bigEndian);
    }

    public DoubleBuffer asDoubleBuffer() {
        int n = remaining() / 8;
        return new DoubleBuffer(hb, viewBase(), n, n, 0, -1, bigEndian);
    }

    /** Over the remaining bytes: the difference of the first signed bytes that differ, else of the counts. */
    public int compareTo(ByteBuffer that) {
        int n = Math.min(remaining(), that.remaining());
        for (int k = 0; k < n; k++) {
            int a = get(position() + k);
            int b = that.get(that.position() + k);
            if (a != b) {
                return a - b;
            }
        }
        return remaining() - that.remaining();
    }

    public boolean equals(Object other) {
        if (this == other) {
            return true;
        }
        if (!(other instanceof ByteBuffer)) {
            return false;
        }
        ByteBuffer that = (ByteBuffer) other;
        return remaining() == that.remaining() && compareTo(that) == 0;
    }

    public int hashCode() {
        int h = 1;
        for (int i = limit() - 1; i >= position(); i--) {
            h = 31 * h + get(i);
        }
        return h;
    }
}
