package java.io;

import java.nio.charset.Charset;

/**
 * Decodes a byte stream as UTF-8 or Latin-1, one char at a time.
 * pendingLow holds the second half of a supplementary char (or -1);
 * pendingByte a byte that ended a broken UTF-8 sequence without belonging to
 * it (or -1): it starts the next char, as in String decoding, instead of
 * being lost. in is null once closed.
 */
public class InputStreamReader extends Reader {
    private InputStream in;
    private final boolean latin1;
    private int pendingLow = -1;
    private int pendingByte = -1;

    public InputStreamReader(InputStream in) {
        super(in);
        this.in = in;
        this.latin1 = false;
    }

    public InputStreamReader(InputStream in, String charsetName) throws UnsupportedEncodingException {
        super(in);
        if (charsetName == null) {
            throw new NullPointerException();
        }
        this.in = in;
        this.latin1 = isLatin1(charsetName);
    }

    public InputStreamReader(InputStream in, Charset cs) {
        super(in);
        this.in = in;
        this.latin1 = isLatin1(cs.name());
    }

    /** Every name outside this list means UTF-8: no name is refused. */
    static boolean isLatin1(String charsetName) {
        String name = charsetName.toUpperCase();
        return name.equals("ISO-8859-1") || name.equals("ISO8859_1") || name.equals("ISO8859-1")
                || name.equals("LATIN1") || name.equals("US-ASCII") || name.equals("ASCII");
    }

    private void ensureOpen() throws IOException {
        if (in == null) {
            throw new IOException("Stream closed");
        }
    }

    private int nextByte() throws IOException {
        if (pendingByte >= 0) {
            int b = pendingByte;
            pendingByte = -1;
            return b;
        }
        return in.read();
    }

    /**
     * One char, or -1 at the end. A bad lead byte, a sequence cut short by the
     * end of the stream or by a byte that is not a continuation byte, and a
     * code point above U+10FFFF each give one U+FFFD. Overlong forms and
     * encoded surrogates are passed through.
     */
    private int decode() throws IOException {
        if (pendingLow >= 0) {
            int low = pendingLow;
            pendingLow = -1;
            return low;
        }
        int b = nextByte();
        if (b < 0) {
            return -1;
        }
        if (latin1 || b < 0x80) {
            return b;
        }
        int need;
        int cp;
        if ((b & 0xe0) == 0xc0) {
            need = 1;
            cp = b & 0x1f;
        } else if ((b & 0xf0) == 0xe0) {
            need = 2;
            cp = b & 0x0f;
        } else if ((b & 0xf8) == 0xf0) {
            need = 3;
            cp = b & 0x07;
        } else {
            return 0xfffd;
        }
        for (int k = 0; k < need; k++) {
            int c = nextByte();
            if (c < 0) {
                return 0xfffd;
            }
            if ((c & 0xc0) != 0x80) {
                pendingByte = c;
                return 0xfffd;
            }
            cp = (cp << 6) | (c & 0x3f);
        }
        if (cp > 0x10ffff) {
            return 0xfffd;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            pendingLow = 0xdc00 | (cp & 0x3ff);
            return 0xd800 | (cp >> 10);
        }
        return cp;
    }

    public int read() throws IOException {
        synchronized (lock) {
            ensureOpen();
            return decode();
        }
    }

    /**
     * Stops early once a char is stored, nothing is pending and the stream
     * has no byte ready, so that a reader over a slow stream does not block
     * on chars the caller did not need.
     */
    public int read(char[] cbuf, int off, int len) throws IOException {
        synchronized (lock) {
            ensureOpen();
            if (off < 0 || len < 0 || len > cbuf.length - off) {
                throw new IndexOutOfBoundsException();
            }
            if (len == 0) {
                return 0;
            }
            int n = 0;
            while (n < len) {
                int c = decode();
                if (c < 0) {
                    break;
                }
                cbuf[off + n++] = (char) c;
                if (pendingLow < 0 && pendingByte < 0 && in.available() == 0) {
                    break;
                }
            }
            return n == 0 ? -1 : n;
        }
    }

    public boolean ready() throws IOException {
        synchronized (lock) {
            ensureOpen();
            return pendingLow >= 0 || pendingByte >= 0 || in.available() > 0;
        }
    }

    public void close() throws IOException {
        synchronized (lock) {
            if (in == null) {
                return;
            }
            try {
                in.close();
            } finally {
                in = null;
            }
        }
    }
}
