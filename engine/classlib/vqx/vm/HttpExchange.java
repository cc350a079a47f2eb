package vqx.vm;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.util.Vector;

/**
 * One HTTP/1.1 request and its response on an open socket, for the Java SE
 * HttpURLConnection: the request is written at once, the response head is
 * read (interim "100" answers skipped), and the body is a stream that
 * closes the socket when it ends.
 */
public final class HttpExchange {
    private final int handle;
    private int code;
    private String message;
    private final Vector<String> keys = new Vector<String>();
    private final Vector<String> values = new Vector<String>();
    private InputStream body;
    private boolean closed;

    private HttpExchange(int handle) {
        this.handle = handle;
    }

    public static HttpExchange send(int handle, String method, String host, String path, Vector<String> keys,
            Vector<String> values, byte[] body, int timeout, String agentSuffix) throws IOException {
        String suffix = agentSuffix == null ? "" : " " + agentSuffix;
        // Without a read time-out of the game's own, a server that never answers would hold
        // the thread for ever.
        int silence = timeout > 0 ? timeout : HttpConn.silence();
        Net.setTimeout(handle, silence);
        StringBuffer head = new StringBuffer();
        head.append(method).append(' ').append(path).append(" HTTP/1.1\r\n");
        head.append("Host: ").append(host).append("\r\n");
        boolean agent = false;
        int n = keys == null ? 0 : keys.size();
        for (int i = 0; i < n; i++) {
            String key = keys.elementAt(i);
            if (key == null || key.equalsIgnoreCase("host") || key.equalsIgnoreCase("connection")
                    || key.equalsIgnoreCase("content-length")) {
                continue;
            }
            String value = i < values.size() ? values.elementAt(i) : null;
            head.append(key).append(": ").append(value == null ? "" : value);
            if (key.equalsIgnoreCase("user-agent")) {
                agent = true;
                head.append(suffix);
            }
            head.append("\r\n");
        }
        if (!agent) {
            String name = System.getProperty("http.agent");
            head.append("User-Agent: ").append(name == null ? "Java/1.8.0" : name).append(suffix).append("\r\n");
        }
        head.append("Connection: close\r\n");
        if (body != null || method.equals("POST") || method.equals("PUT")) {
            head.append("Content-Length: ").append(body == null ? 0 : body.length).append("\r\n");
        }
        head.append("\r\n");
        HttpConn.writeAll(handle, HttpConn.utf8(head.toString()));
        if (body != null && body.length > 0) {
            HttpConn.writeAll(handle, body);
        }

        HttpExchange x = new HttpExchange(handle);
        RawIn raw = new RawIn(handle);
        raw.startHead(HttpConn.headTime(silence), silence);
        do {
            x.readHead(raw);
        } while (x.code == 100);
        raw.endHead();
        if (method.equals("HEAD") || x.code == 204 || x.code == 304) {
            x.body = new LimitedIn(raw, 0);
        } else {
            x.body = HttpConn.bodyStream(raw, x.header("transfer-encoding"), HttpConn.contentLength(x.header("content-length")));
        }
        return x;
    }

    private void readHead(RawIn raw) throws IOException {
        String status = raw.readLine();
        if (status == null || !status.startsWith("HTTP/")) {
            throw new IOException("Invalid Http response");
        }
        int first = status.indexOf(' ');
        int second = first < 0 ? -1 : status.indexOf(' ', first + 1);
        String number = first < 0 ? "" : second < 0 ? status.substring(first + 1).trim() : status.substring(first + 1, second);
        try {
            code = Integer.parseInt(number);
        } catch (NumberFormatException e) {
            throw new IOException("Invalid Http response");
        }
        message = second < 0 ? "" : status.substring(second + 1);
        keys.removeAllElements();
        values.removeAllElements();
        HttpConn.readHeaders(raw, keys, values);
    }

    public int code() {
        return code;
    }

    public String message() {
        return message;
    }

    /** The last header of that name, ignoring case. */
    public String header(String name) {
        for (int i = keys.size() - 1; i >= 0; i--) {
            if (keys.elementAt(i).equalsIgnoreCase(name)) {
                return values.elementAt(i);
            }
        }
        return null;
    }

    /** The n-th header name, counted from 1. */
    public String headerKey(int n) {
        return n <= 0 || n > keys.size() ? null : keys.elementAt(n - 1);
    }

    /** The status line for 0, else the n-th header value counted from 1. */
    public String headerValue(int n) {
        if (n == 0) {
            return "HTTP/1.1 " + code + (message.length() > 0 ? " " + message : "");
        }
        return n < 0 || n > values.size() ? null : values.elementAt(n - 1);
    }

    public InputStream body() {
        return new InputStream() {
            private boolean gone() {
                return closed && !(body instanceof ByteArrayInputStream);
            }

            public int read() throws IOException {
                if (gone()) {
                    return -1;
                }
                int c = body.read();
                if (c < 0) {
                    close();
                }
                return c;
            }

            public int read(byte[] b, int off, int len) throws IOException {
                if (gone()) {
                    return -1;
                }
                int n = body.read(b, off, len);
                if (n < 0) {
                    close();
                }
                return n;
            }

            public int available() throws IOException {
                return gone() ? 0 : body.available();
            }

            public void close() {
                HttpExchange.this.close();
            }
        };
    }

    /** Reads the whole body into memory and closes the socket. */
    public void readWhole() throws IOException {
        ByteArrayOutputStream all = new ByteArrayOutputStream();
        byte[] step = new byte[1024];
        int n;
        while ((n = body.read(step, 0, step.length)) > 0) {
            all.write(step, 0, n);
        }
        if ((body instanceof LimitedIn && ((LimitedIn) body).expectsMore())
                || (body instanceof ChunkedIn && !((ChunkedIn) body).sawLastChunk())) {
            throw new IOException("Premature EOF");
        }
        body = new ByteArrayInputStream(all.toByteArray());
        close();
    }

    public void close() {
        if (!closed) {
            closed = true;
            Net.close(handle);
        }
    }
}
