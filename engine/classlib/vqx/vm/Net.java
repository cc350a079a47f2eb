package vqx.vm;

import java.io.IOException;

/**
 * The machine's sockets, named by handles: plain TCP and TLS streams.
 * Connecting, reading and writing never stop the other threads: a call
 * that has to wait puts only its own thread to sleep until it can go on.
 * A TLS connection's chain is not judged while connecting; callers check
 * it (trust manager and host name) before they send anything.
 */
public final class Net {
    private Net() {
    }

    /** The handle (at least 1) of a connected TCP socket. */
    public static native int connect(String host, int port) throws IOException;

    /** As connect(host, port); further attempts start only within the time-out (ms). */
    public static native int connect(String host, int port, int timeout) throws IOException;

    /** The handle of a TLS stream whose handshake is done; the server name is the host. */
    public static native int connectTls(String host, int port) throws IOException;

    public static native int connectTls(String host, int port, int timeout) throws IOException;

    /** Which attempt of the connect race won (1 for the first), 0 when only one was made. */
    public static native int raced(int handle);

    /** The server's certificates as sent, leaf first; none for a plain socket. */
    public static native byte[][] peerCertificates(int handle) throws IOException;

    /** Read time-out in ms, 0 for none. */
    public static native void setTimeout(int handle, int ms);

    /** Bytes stored into b from off on (at least 1), or -1 at the end of the stream. */
    public static native int read(int handle, byte[] b, int off, int len) throws IOException;

    /** Bytes taken (at least 1 for len above 0); possibly fewer than len. */
    public static native int write(int handle, byte[] b, int off, int len) throws IOException;

    /** Bytes that can be read without waiting. */
    public static native int available(int handle);

    public static native void close(int handle);

    /**
     * The address to connect to for a URL's host: an IPv6 literal loses the
     * brackets it is written in ("[::1]" is ::1); any other host is itself.
     */
    public static String address(String host) {
        if (host != null && host.length() >= 2 && host.charAt(0) == '[' && host.charAt(host.length() - 1) == ']') {
            return host.substring(1, host.length() - 1);
        }
        return host;
    }
}
