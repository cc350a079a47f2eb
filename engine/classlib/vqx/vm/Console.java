package vqx.vm;

import java.io.OutputStream;

/**
 * The stream under System.out (fd 1) and System.err (fd 2). Both append to
 * the machine's game log; fd only names the stream.
 */
public final class Console extends OutputStream {
    private final int fd;

    public Console(int fd) {
        this.fd = fd;
    }

    public native void write(int b);

    public native void write(byte[] b, int off, int len);
}
