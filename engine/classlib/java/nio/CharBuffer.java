package java.nio;

/**
 * A view of char elements over the bytes of a ByteBuffer: element k is the 2
 * bytes at hb[base + k * 2] in the view's byte order, so writes through
 * either buffer show in the other.
 */
public class CharBuffer extends Buffer {
    final byte[] hb;
    final int base;
    final boolean bigEndian;

    CharBuffer(byte[] hb, int base, int capacity, int limit, int position, int mark, boolean bigEndian) {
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

    public CharBuffer slice() {
        int rem = remaining();
        return new CharBuffer(hb, base + position() * 2, rem, rem, 0, -1, bigEndian);
    }

    public CharBuffer duplicate() {
        return new CharBuffer(hb, base, capacity(), limit(), position(), markValue(), bigEndian);
    }

    public CharBuffer position(int newPosition) {
        super.position(newPosition);
        return this;
    }

    public CharBuffer limit(int newLimit) {
        super.limit(newLimit);
        return this;
    }

    public CharBuffer mark() {
        super.mark();
        return this;
    }

    public CharBuffer reset() {
        super.reset();
        return this;
    }

    public CharBuffer clear() {
        super.clear();
        return this;
    }

    public CharBuffer flip() {
        super.flip();
        return this;
    }

    public CharBuffer rewind() {
        super.rewind();
        return this;
    }

    private long read(int index) {
        return getBits(hb, base + index * 2, 2, bigEndian);
    }

    private void write(int index, long bits) {
        putBits(hb, base + index * 2, 2, bits, bigEndian);
    }

    public char get() {
        return (char) read(nextGet(1));
    }

    public char get(int index) {
        return (char) read(checkIndex(index, 1));
    }

    public CharBuffer put(char v) {
        write(nextPut(1), v);
        return this;
    }

    public CharBuffer put(int index, char v) {
        write(checkIndex(index, 1), v);
        return this;
    }

    public CharBuffer get(char[] dst) {
        return get(dst, 0, dst.length);
    }

    public CharBuffer get(char[] dst, int off, int length) {
        checkRange(off, length, dst.length);
        int at = nextGet(length);
        for (int k = 0; k < length; k++) {
            dst[off + k] = (char) read(at + k);
        }
        return this;
    }

    public CharBuffer put(char[] src) {
        return put(src, 0, src.length);
    }

    public CharBuffer put(char[] src, int off, int length) {
        checkRange(off, length, src.length);
        int at = nextPut(length);
        for (int k = 0; k < length; k++) {
            char v = src[off + k];
            write(at + k, v);
        }
        return this;
    }
}
