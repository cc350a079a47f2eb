package java.io;

import java.nio.charset.Charset;

/**
 * Encodes chars as UTF-8 or Latin-1 straight into the byte stream (no
 * buffering of its own). pendingHigh is a high surrogate waiting for its low
 * half (or -1). out is null once closed.
 */
public class OutputStreamWriter extends Writer {
    private OutputStream out;
    private final boolean latin1;
    private int pendingHigh = -1;

    public OutputStreamWriter(OutputStream out) {
        super(out);
        this.out = out;
        this.latin1 = false;
    }

    public OutputStreamWriter(OutputStream out, String charsetName) throws UnsupportedEncodingException {
        super(out);
        if (charsetName == null) {
            throw new NullPointerException();
        }
        this.out = out;
        this.latin1 = InputStreamReader.isLatin1(charsetName);
    }

    public OutputStreamWriter(OutputStream out, Charset cs) {
        super(out);
        this.out = out;
        String name = cs.name();
        this.latin1 = name.equals("ISO-8859-1") || name.equals("US-ASCII");
    }

    private void ensureOpen() throws IOException {
        if (out == null) {
            throw new IOException("Stream closed");
        }
    }

    /** Stores the bytes of c at bytes[n..] and returns the new n (at most 4 bytes more). */
    private int encode(int c, byte[] bytes, int n) {
        if (latin1) {
            bytes[n++] = (byte) (c < 256 ? c : '?');
            return n;
        }
        if (pendingHigh >= 0) {
            int high = pendingHigh;
            pendingHigh = -1;
            if (c >= 0xdc00 && c <= 0xdfff) {
                int cp = 0x10000 + ((high - 0xd800) << 10) + (c - 0xdc00);
                bytes[n++] = (byte) (0xf0 | (cp >> 18));
                bytes[n++] = (byte) (0x80 | ((cp >> 12) & 0x3f));
                bytes[n++] = (byte) (0x80 | ((cp >> 6) & 0x3f));
                bytes[n++] = (byte) (0x80 | (cp & 0x3f));
                return n;
            }
            bytes[n++] = (byte) '?';
        }
        if (c >= 0xd800 && c <= 0xdbff) {
            pendingHigh = c;
        } else if (c < 0x80) {
            bytes[n++] = (byte) c;
        } else if (c < 0x800) {
            bytes[n++] = (byte) (0xc0 | (c >> 6));
            bytes[n++] = (byte) (0x80 | (c & 0x3f));
        } else {
            bytes[n++] = (byte) (0xe0 | (c >> 12));
            bytes[n++] = (byte) (0x80 | ((c >> 6) & 0x3f));
            bytes[n++] = (byte) (0x80 | (c & 0x3f));
        }
        return n;
    }

    public void write(int c) throws IOException {
        synchronized (lock) {
            ensureOpen();
            byte[] bytes = new byte[4];
            int n = encode(c & 0xffff, bytes, 0);
            if (n > 0) {
                out.write(bytes, 0, n);
            }
        }
    }

    public void write(char[] cbuf, int off, int len) throws IOException {
        synchronized (lock) {
            ensureOpen();
            if (off < 0 || len < 0 || len > cbuf.length - off) {
                throw new IndexOutOfBoundsException();
            }
            byte[] bytes = new byte[Math.min(len, 2048) * 4];
            int n = 0;
            for (int i = 0; i < len; i++) {
                if (n > bytes.length - 4) {
                    out.write(bytes, 0, n);
                    n = 0;
                }
                n = encode(cbuf[off + i], bytes, n);
            }
            if (n > 0) {
                out.write(bytes, 0, n);
            }
        }
    }

    public void flush() throws IOException {
        synchronized (lock) {
            ensureOpen();
            out.flush();
        }
    }

    /** A high surrogate still waiting becomes '?', so that no char is lost silently. */
    public void close() throws IOException {
        synchronized (lock) {
            if (out == null) {
                return;
            }
            try {
                if (pendingHigh >= 0) {
                    pendingHigh = -1;
                    out.write('?');
                }
            } finally {
                out.close();
                out = null;
            }
        }
    }
}
