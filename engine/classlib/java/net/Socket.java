package java.net;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import vqx.vm.Net;

/**
 * A TCP client socket over the machine's sockets. The host is handed over
 * as text and resolved when connecting; reads and writes wait only on the
 * calling thread.
 */
public class Socket {
    private int handle;
    private String host;
    private int port;
    private boolean closed;
    private boolean inputShut;
    private boolean outputShut;
    private int timeout;
    private In in;
    private Out out;

    public Socket() {
    }

    public Socket(String host, int port) throws UnknownHostException, IOException {
        connect(new InetSocketAddress(host, port));
    }

    public Socket(InetAddress address, int port) throws IOException {
        connect(new InetSocketAddress(address, port));
    }

    public void connect(SocketAddress endpoint) throws IOException {
        connect(endpoint, 0);
    }

    public void connect(SocketAddress endpoint, int timeout) throws IOException {
        if (endpoint == null) {
            throw new IllegalArgumentException("connect: The address can not be null");
        }
        if (!(endpoint instanceof InetSocketAddress)) {
            throw new IllegalArgumentException("Unsupported address type");
        }
        if (closed) {
            throw new SocketException("Socket is closed");
        }
        if (handle > 0) {
            throw new SocketException("already connected");
        }
        InetSocketAddress a = (InetSocketAddress) endpoint;
        host = a.getHostString();
        port = a.getPort();
        handle = Net.connect(host, port);
        if (this.timeout > 0) {
            Net.setTimeout(handle, this.timeout);
        }
    }

    private void checkOpen() throws SocketException {
        if (closed) {
            throw new SocketException("Socket is closed");
        }
        if (handle <= 0) {
            throw new SocketException("Socket is not connected");
        }
    }

    public InputStream getInputStream() throws IOException {
        checkOpen();
        if (inputShut) {
            throw new SocketException("Socket input is shutdown");
        }
        if (in == null) {
            in = new In();
        }
        return in;
    }

    public OutputStream getOutputStream() throws IOException {
        checkOpen();
        if (outputShut) {
            throw new SocketException("Socket output is shutdown");
        }
        if (out == null) {
            out = new Out();
        }
        return out;
    }

    public synchronized void close() throws IOException {
        if (closed) {
            return;
        }
        closed = true;
        if (handle > 0) {
            Net.close(handle);
        }
    }

    public void shutdownInput() throws IOException {
        checkOpen();
        inputShut = true;
    }

    public void shutdownOutput() throws IOException {
        checkOpen();
        outputShut = true;
    }

    public void setSoTimeout(int ms) throws SocketException {
        if (ms < 0) {
            throw new IllegalArgumentException("timeout can not be negative");
        }
        timeout = ms;
        if (handle > 0) {
            Net.setTimeout(handle, ms);
        }
    }

    public int getSoTimeout() {
        return timeout;
    }

    public void setTcpNoDelay(boolean on) {
    }

    public boolean getTcpNoDelay() {
        return false;
    }

    public void setKeepAlive(boolean on) {
    }

    public boolean getKeepAlive() {
        return false;
    }

    public void setReceiveBufferSize(int size) {
    }

    public void setSendBufferSize(int size) {
    }

    public void setSoLinger(boolean on, int linger) {
    }

    public InetAddress getInetAddress() {
        if (handle <= 0) {
            return null;
        }
        try {
            return InetAddress.getByName(host);
        } catch (IOException e) {
            return null;
        }
    }

    public int getPort() {
        return port;
    }

    public int getLocalPort() {
        return handle > 0 ? 49152 + handle : -1;
    }

    public SocketAddress getRemoteSocketAddress() {
        return handle > 0 ? new InetSocketAddress(host, port) : null;
    }

    public boolean isConnected() {
        return handle > 0;
    }

    public boolean isClosed() {
        return closed;
    }

    public boolean isInputShutdown() {
        return inputShut;
    }

    public boolean isOutputShutdown() {
        return outputShut;
    }

    public String toString() {
        if (handle <= 0) {
            return "Socket[unconnected]";
        }
        return "Socket[addr=" + host + ",port=" + port + "]";
    }

    private final class In extends InputStream {
        private final byte[] one = new byte[1];

        private In() {
        }

        public int read() throws IOException {
            return read(one, 0, 1) <= 0 ? -1 : one[0] & 0xFF;
        }

        public int read(byte[] b, int off, int len) throws IOException {
            if (off < 0 || len < 0 || off > b.length - len) {
                throw new IndexOutOfBoundsException();
            }
            if (closed || inputShut) {
                return -1;
            }
            if (len == 0) {
                return 0;
            }
            return Net.read(handle, b, off, len);
        }

        public int available() throws IOException {
            return closed || inputShut ? 0 : Net.available(handle);
        }

        public void close() throws IOException {
            Socket.this.close();
        }
    }

    private final class Out extends OutputStream {
        private Out() {
        }

        public void write(int b) throws IOException {
            write(new byte[] {(byte) b}, 0, 1);
        }

        public void write(byte[] b, int off, int len) throws IOException {
            if (off < 0 || len < 0 || off > b.length - len) {
                throw new IndexOutOfBoundsException();
            }
            do {
                if (closed || outputShut) {
                    throw new SocketException("Socket closed");
                }
                if (len == 0) {
                    return;
                }
                int n = Net.write(handle, b, off, len);
                off += n;
                len -= n;
            } while (len > 0);
        }

        public void close() throws IOException {
            Socket.this.close();
        }
    }
}
