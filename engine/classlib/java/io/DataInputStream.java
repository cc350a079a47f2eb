package java.io;

/**
 * Reads big-endian primitive values and modified UTF-8 text. readLine needs
 * to look one byte past a '\r'; that byte is held in pushback and handed out
 * first by every later read, so the wrapped stream needs no pushback of its own.
 */
public class DataInputStream extends FilterInputStream implements DataInput {
    private int pushback = -1;

    public DataInputStream(InputStream in) {
        super(in);
    }

    private int next() throws IOException {
        if (pushback >= 0) {
            int b = pushback;
            pushback = -1;
            return b;
        }
        return in.read();
    }

    private int nextOrEof() throws IOException {
        int b = next();
        if (b < 0) {
            throw new EOFException();
        }
        return b;
    }

    public int read() throws IOException {
        return next();
    }

    public final int read(byte[] b) throws IOException {
        return read(b, 0, b.length);
    }

    public final int read(byte[] b, int off, int len) throws IOException {
        if (pushback >= 0 && len > 0) {
            if (off < 0 || len > b.length - off) {
                throw new IndexOutOfBoundsException();
            }
            b[off] = (byte) next();
            return 1;
        }
        return in.read(b, off, len);
    }

    public long skip(long n) throws IOException {
        if (pushback >= 0 && n > 0) {
            pushback = -1;
            return 1 + in.skip(n - 1);
        }
        return in.skip(n);
    }

    public int available() throws IOException {
        return in.available() + (pushback >= 0 ? 1 : 0);
    }

    public final void readFully(byte[] b) throws IOException {
        readFully(b, 0, b.length);
    }

    public final void readFully(byte[] b, int off, int len) throws IOException {
        if (off < 0 || len < 0 || len > b.length - off) {
            throw new IndexOutOfBoundsException();
        }
        int n = 0;
        while (n < len) {
            int count = read(b, off + n, len - n);
            if (count < 0) {
                throw new EOFException();
            }
            n += count;
        }
    }

    public final int skipBytes(int n) throws IOException {
        int total = 0;
        int skipped;
        while (total < n && (skipped = (int) skip(n - total)) > 0) {
            total += skipped;
        }
        return total;
    }

    public final boolean readBoolean() throws IOException {
        return nextOrEof() != 0;
    }

    public final byte readByte() throws IOException {
        return (byte) nextOrEof();
    }

    public final int readUnsignedByte() throws IOException {
        return nextOrEof();
    }

    public final short readShort() throws IOException {
        return (short) readUnsignedShort();
    }

    public final int readUnsignedShort() throws IOException {
        int high = nextOrEof();
        return (high << 8) | nextOrEof();
    }

    public final char readChar() throws IOException {
        return (char) readUnsignedShort();
    }

    public final int readInt() throws IOException {
        int v = 0;
        for (int k = 0; k < 4; k++) {
            v = (v << 8) | nextOrEof();
        }
        return v;
    }

    public final long readLong() throws IOException {
        long v = 0;
        for (int k = 0; k < 8; k++) {
            v = (v << 8) | nextOrEof();
        }
        return v;
    }

    public final float readFloat() throws IOException {
        return Float.intBitsToFloat(readInt());
    }

    public final double readDouble() throws IOException {
        return Double.longBitsToDouble(readLong());
    }

    /**
     * Bytes as chars up to "\n", "\r" or "\r\n" (not included); null at the
     * end of the stream when no byte was read.
     */
    public final String readLine() throws IOException {
        StringBuffer line = null;
        for (;;) {
            int c = next();
            if (c < 0) {
                return line == null ? null : line.toString();
            }
            if (line == null) {
                line = new StringBuffer(80);
            }
            if (c == '\n') {
                return line.toString();
            }
            if (c == '\r') {
                int following = next();
                if (following >= 0 && following != '\n') {
                    pushback = following;
                }
                return line.toString();
            }
            line.append((char) c);
        }
    }

    public final String readUTF() throws IOException {
        return readUTF(this);
    }

    /**
     * Modified UTF-8 after a two-byte length: one to three bytes per char,
     * no four-byte forms (supplementary chars come as two encoded surrogates).
     */
    public static final String readUTF(DataInput in) throws IOException {
        int length = in.readUnsignedShort();
        byte[] bytes = new byte[length];
        in.readFully(bytes, 0, length);
        char[] chars = new char[length];
        int count = 0;
        int i = 0;
        while (i < length) {
            int b = bytes[i] & 0xff;
            switch (b >> 4) {
                case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
                    chars[count++] = (char) b;
                    i += 1;
                    break;
                case 12: case 13: {
                    if (i + 2 > length) {
                        throw new UTFDataFormatException();
                    }
                    int b2 = bytes[i + 1];
                    if ((b2 & 0xc0) != 0x80) {
                        throw new UTFDataFormatException();
                    }
                    chars[count++] = (char) (((b & 0x1f) << 6) | (b2 & 0x3f));
                    i += 2;
                    break;
                }
                case 14: {
                    if (i + 3 > length) {
                        throw new UTFDataFormatException();
                    }
                    int b2 = bytes[i + 1];
                    int b3 = bytes[i + 2];
                    if ((b2 & 0xc0) != 0x80 || (b3 & 0xc0) != 0x80) {
                        throw new UTFDataFormatException();
                    }
                    chars[count++] = (char) (((b & 0x0f) << 12) | ((b2 & 0x3f) << 6) | (b3 & 0x3f));
                    i += 3;
                    break;
                }
                default:
                    // 10xxxxxx cannot start a char, 1111xxxx has no meaning here.
                    throw new UTFDataFormatException();
            }
        }
        return new String(chars, 0, count);
    }
}
