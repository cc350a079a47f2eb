package vqx.vm;

import java.io.IOException;
import java.io.InputStream;

/** A chunked body: the chunks' data one after another, trailers not read. */
class ChunkedIn extends InputStream {
    private final RawIn in;
    private int left;
    private boolean done;
    private boolean complete;

    ChunkedIn(RawIn in) {
        this.in = in;
    }

    boolean sawLastChunk() {
        return complete;
    }

    /** False after the last chunk; a body that ends before it, or a bad chunk size, is an error. */
    private boolean next() throws IOException {
        if (done) {
            return false;
        }
        if (left > 0) {
            return true;
        }
        String line = in.readLine();
        if (line != null && line.length() == 0) {
            line = in.readLine();
        }
        if (line == null) {
            throw new IOException("Premature EOF");
        }
        int semicolon = line.indexOf(';');
        int size = chunkSize((semicolon < 0 ? line : line.substring(0, semicolon)).trim());
        if (size == 0) {
            done = true;
            complete = true;
            return false;
        }
        left = size;
        return true;
    }

    /** Hexadecimal digits only, at most 2^31 - 1: anything else is a broken answer, not a number the game must catch. */
    private static int chunkSize(String text) throws IOException {
        if (text.length() == 0) {
            throw new IOException("bad chunk size");
        }
        long size = 0;
        for (int i = 0; i < text.length(); i++) {
            int digit = Character.digit(text.charAt(i), 16);
            if (digit < 0) {
                throw new IOException("bad chunk size: " + text);
            }
            size = size * 16 + digit;
            if (size > Integer.MAX_VALUE) {
                throw new IOException("bad chunk size: " + text);
            }
        }
        return (int) size;
    }

    public int read() throws IOException {
        if (!next()) {
            return -1;
        }
        int c = in.read();
        if (c < 0) {
            throw new IOException("Premature EOF");
        }
        left--;
        return c;
    }

    public int read(byte[] b, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > b.length - len) {
            throw new IndexOutOfBoundsException();
        }
        if (len == 0) {
            return 0;
        }
        if (!next()) {
            return -1;
        }
        int n = in.read(b, off, Math.min(len, left));
        if (n < 0) {
            throw new IOException("Premature EOF");
        }
        left -= n;
        return n;
    }

    public int available() throws IOException {
        return done ? 0 : Math.min(left, in.available());
    }

    public void close() throws IOException {
        in.close();
    }
}
