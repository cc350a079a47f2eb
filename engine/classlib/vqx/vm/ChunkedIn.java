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

    /** False at the end: the last chunk, or the end of the stream before it. */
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
            done = true;
            return false;
        }
        int semicolon = line.indexOf(';');
        int size = Integer.parseInt((semicolon < 0 ? line : line.substring(0, semicolon)).trim(), 16);
        if (size < 0) {
            throw new NumberFormatException("For input string: \"" + line + "\"");
        }
        if (size == 0) {
            done = true;
            complete = true;
            return false;
        }
        left = size;
        return true;
    }

    public int read() throws IOException {
        if (!next()) {
            return -1;
        }
        int c = in.read();
        if (c < 0) {
            done = true;
            return -1;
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
            done = true;
            return -1;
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
