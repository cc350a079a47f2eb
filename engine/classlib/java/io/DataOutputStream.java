package java.io;

/**
 * Writes big-endian primitive values and modified UTF-8 text; written counts
 * the bytes passed on (held at Integer.MAX_VALUE once it would overflow).
 */
public class DataOutputStream extends FilterOutputStream implements DataOutput {
    protected int written;

    public DataOutputStream(OutputStream out) {
        super(out);
    }

    private void counted(int n) {
        int sum = written + n;
        written = sum < 0 ? Integer.MAX_VALUE : sum;
    }

    public synchronized void write(int b) throws IOException {
        out.write(b);
        counted(1);
    }

    public synchronized void write(byte[] b, int off, int len) throws IOException {
        out.write(b, off, len);
        counted(len);
    }

    public void flush() throws IOException {
        out.flush();
    }

    public final void writeBoolean(boolean v) throws IOException {
        out.write(v ? 1 : 0);
        counted(1);
    }

    public final void writeByte(int v) throws IOException {
        out.write(v);
        counted(1);
    }

    public final void writeShort(int v) throws IOException {
        out.write((v >>> 8) & 0xff);
        out.write(v & 0xff);
        counted(2);
    }

    public final void writeChar(int v) throws IOException {
        writeShort(v);
    }

    public final void writeInt(int v) throws IOException {
        out.write((v >>> 24) & 0xff);
        out.write((v >>> 16) & 0xff);
        out.write((v >>> 8) & 0xff);
        out.write(v & 0xff);
        counted(4);
    }

    public final void writeLong(long v) throws IOException {
        writeInt((int) (v >>> 32));
        writeInt((int) v);
    }

    public final void writeFloat(float v) throws IOException {
        writeInt(Float.floatToIntBits(v));
    }

    public final void writeDouble(double v) throws IOException {
        writeLong(Double.doubleToLongBits(v));
    }

    public final void writeChars(String s) throws IOException {
        int len = s.length();
        for (int i = 0; i < len; i++) {
            int c = s.charAt(i);
            out.write((c >>> 8) & 0xff);
            out.write(c & 0xff);
        }
        counted(len * 2);
    }

    /**
     * Two length bytes, then U+0001..U+007F as one byte, U+0000 and up to
     * U+07FF as two, the rest (each surrogate on its own) as three. Nothing is
     * written when the encoded form would not fit the length field.
     */
    public final void writeUTF(String s) throws IOException {
        int len = s.length();
        int encoded = 0;
        for (int i = 0; i < len; i++) {
            char c = s.charAt(i);
            encoded += c >= 0x0001 && c <= 0x007f ? 1 : c <= 0x07ff ? 2 : 3;
        }
        if (encoded > 65535) {
            throw new UTFDataFormatException();
        }
        byte[] bytes = new byte[encoded + 2];
        int n = 0;
        bytes[n++] = (byte) (encoded >>> 8);
        bytes[n++] = (byte) encoded;
        for (int i = 0; i < len; i++) {
            char c = s.charAt(i);
            if (c >= 0x0001 && c <= 0x007f) {
                bytes[n++] = (byte) c;
            } else if (c <= 0x07ff) {
                bytes[n++] = (byte) (0xc0 | (c >> 6));
                bytes[n++] = (byte) (0x80 | (c & 0x3f));
            } else {
                bytes[n++] = (byte) (0xe0 | (c >> 12));
                bytes[n++] = (byte) (0x80 | ((c >> 6) & 0x3f));
                bytes[n++] = (byte) (0x80 | (c & 0x3f));
            }
        }
        write(bytes, 0, n);
    }

    public final int size() {
        return written;
    }
}
