package vqx.vm;

import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UnsupportedEncodingException;
import java.security.cert.CertificateException;
import java.security.cert.X509Certificate;
import java.util.Vector;
import javax.microedition.io.HttpConnection;
import javax.microedition.io.SecurityInfo;
import javax.microedition.pki.Certificate;

/**
 * An "http" or "https" connection of the MIDP API: one request and one
 * response on a fresh socket, "Connection: close", no redirects followed,
 * no decompression. Nothing is sent until the game asks for something of
 * the response; from then on the request is fixed. A secure connection's
 * server chain and host name are checked before the request goes out.
 */
public class HttpConn implements HttpConnection {
    /** Header lines of one response at most; more is refused as a hostile answer. */
    static final int MAX_HEADERS = 1000;
    private static final int DEFAULT_SILENCE_MS = 30000;

    /**
     * How long (ms) a response may stay silent before reading it fails; 0 for
     * the default of 30 s. A server that stops answering must not hold the
     * game's thread for ever. Left without an initial value so that tests can
     * set it before the class first runs.
     */
    static int silenceLimit;

    private static final int DEFAULT_HEAD_MS = 60000;

    /**
     * How long (ms) the whole response head may take, 0 for the default of
     * 60 s; never less than the read time-out in use. A server that sends
     * a byte now and then restarts the read time-out each time. Set by tests
     * as silenceLimit is.
     */
    static int headLimit;

    final boolean tls;
    final String url;
    final String host;
    final int port;
    final String file;
    final String query;
    final String ref;
    String method = "GET";
    Vector<String> reqKeys = new Vector<String>();
    Vector<String> reqValues = new Vector<String>();
    ByteArrayOutputStream body;
    boolean connected;
    int code = -1;
    String message;
    Vector<String> respKeys = new Vector<String>();
    Vector<String> respValues = new Vector<String>();
    RawIn raw;
    InputStream in;
    int handle = -1;
    X509Certificate[] serverChain;

    /** The read time-out of a response that has none of its own. */
    static int silence() {
        return silenceLimit > 0 ? silenceLimit : DEFAULT_SILENCE_MS;
    }

    /** Whole response head, interim answers included, for a connection whose reads wait at most timeout ms. */
    static int headTime(int timeout) {
        return Math.max(headLimit > 0 ? headLimit : DEFAULT_HEAD_MS, timeout);
    }

    public HttpConn(String url) {
        this(url, false);
    }

    HttpConn(String url, boolean tls) {
        this.tls = tls;
        this.url = url;
        int slashes = url.indexOf("//");
        String rest = slashes < 0 ? url.substring(url.indexOf(':') + 1) : url.substring(slashes + 2);
        int hash = rest.indexOf('#');
        ref = hash < 0 ? null : rest.substring(hash + 1);
        if (hash >= 0) {
            rest = rest.substring(0, hash);
        }
        // The authority also ends at a query that follows it without a path.
        int end = rest.length();
        int slash = rest.indexOf('/');
        int question = rest.indexOf('?');
        if (slash >= 0) {
            end = slash;
        }
        if (question >= 0 && question < end) {
            end = question;
        }
        String authority = rest.substring(0, end);
        String path = rest.substring(end);
        if (path.length() == 0 || path.charAt(0) == '?') {
            path = "/" + path;
        }
        int q = path.indexOf('?');
        query = q < 0 ? null : path.substring(q + 1);
        file = path;
        // An IPv6 literal is written in brackets (RFC 3986): its colons are no port's.
        int colon = authority.lastIndexOf(':');
        if (authority.startsWith("[")) {
            int close = authority.indexOf(']');
            if (close < 0 || (close + 1 < authority.length() && authority.charAt(close + 1) != ':')) {
                throw new IllegalArgumentException("bad host in " + url);
            }
            colon = close + 1 < authority.length() ? close + 1 : -1;
        }
        if (colon >= 0) {
            host = authority.substring(0, colon);
            port = Integer.parseInt(authority.substring(colon + 1));
        } else {
            host = authority;
            port = tls ? 443 : 80;
        }
    }

    public static HttpConn secure(String url) {
        return new HttpsConn(url);
    }

    public String getURL() {
        return url;
    }

    public String getProtocol() {
        return tls ? "https" : "http";
    }

    public String getHost() {
        return host;
    }

    public String getFile() {
        int q = file.indexOf('?');
        return q < 0 ? file : file.substring(0, q);
    }

    public String getRef() {
        return ref;
    }

    public String getQuery() {
        return query;
    }

    public int getPort() {
        return port;
    }

    public String getRequestMethod() {
        return method;
    }

    public void setRequestMethod(String m) throws IOException {
        if (connected) {
            throw new IOException("already connected");
        }
        method = m;
    }

    private static int indexIgnoringCase(Vector<String> keys, String key) {
        for (int i = 0; i < keys.size(); i++) {
            String k = keys.elementAt(i);
            if (k == null ? key == null : k.equalsIgnoreCase(key)) {
                return i;
            }
        }
        return -1;
    }

    public String getRequestProperty(String key) {
        int i = indexIgnoringCase(reqKeys, key);
        return i < 0 ? null : reqValues.elementAt(i);
    }

    public void setRequestProperty(String key, String value) throws IOException {
        if (connected) {
            throw new IOException("already connected");
        }
        int i = indexIgnoringCase(reqKeys, key);
        if (i >= 0) {
            reqValues.setElementAt(value, i);
        } else {
            reqKeys.addElement(key);
            reqValues.addElement(value);
        }
    }

    public int getResponseCode() throws IOException {
        start();
        return code;
    }

    public String getResponseMessage() throws IOException {
        start();
        return message;
    }

    public String getHeaderField(String name) throws IOException {
        start();
        int i = indexIgnoringCase(respKeys, name);
        return i < 0 ? null : respValues.elementAt(i);
    }

    public int getHeaderFieldInt(String name, int def) throws IOException {
        try {
            String v = getHeaderField(name);
            return v == null ? def : Integer.parseInt(v.trim());
        } catch (NumberFormatException e) {
            return def;
        }
    }

    public String getHeaderField(int n) throws IOException {
        start();
        return n >= 0 && n < respValues.size() ? respValues.elementAt(n) : null;
    }

    public String getHeaderFieldKey(int n) throws IOException {
        start();
        return n >= 0 && n < respKeys.size() ? respKeys.elementAt(n) : null;
    }

    public long getHeaderFieldDate(String name, long def) {
        return def;
    }

    public long getExpiration() {
        return 0;
    }

    public long getDate() {
        return 0;
    }

    public long getLastModified() {
        return 0;
    }

    public String getType() {
        try {
            return getHeaderField("content-type");
        } catch (IOException e) {
            return null;
        }
    }

    public String getEncoding() {
        try {
            return getHeaderField("content-encoding");
        } catch (IOException e) {
            return null;
        }
    }

    public long getLength() {
        try {
            return contentLength(getHeaderField("content-length"));
        } catch (IOException e) {
            return -1;
        }
    }

    /** The header as a length, -1 when absent or not a number. */
    static long contentLength(String value) {
        if (value == null) {
            return -1;
        }
        try {
            return Long.parseLong(value.trim());
        } catch (NumberFormatException e) {
            return -1;
        }
    }

    public InputStream openInputStream() throws IOException {
        start();
        if (in == null) {
            throw new IOException("no response");
        }
        return in;
    }

    public DataInputStream openDataInputStream() throws IOException {
        return new DataInputStream(openInputStream());
    }

    public OutputStream openOutputStream() throws IOException {
        if (connected) {
            throw new IOException("already connected");
        }
        if (body == null) {
            body = new ByteArrayOutputStream();
        }
        if (method.equals("GET")) {
            method = "POST";
        }
        return body;
    }

    public DataOutputStream openDataOutputStream() throws IOException {
        return new DataOutputStream(openOutputStream());
    }

    public void close() throws IOException {
        if (handle != -1) {
            Net.close(handle);
            handle = -1;
        }
        if (raw != null) {
            raw.drop();
        }
    }

    public SecurityInfo getSecurityInfo() throws IOException {
        if (!tls) {
            throw new IOException("not a secure connection");
        }
        start();
        final X509Certificate leaf = serverChain != null && serverChain.length > 0 ? serverChain[0] : null;
        return new SecurityInfo() {
            public Certificate getServerCertificate() {
                return new PkiCert(leaf);
            }

            public String getProtocolVersion() {
                return "3.3";
            }

            public String getProtocolName() {
                return "TLS";
            }

            public String getCipherSuite() {
                return "TLS";
            }
        };
    }

    /** Sends the request and reads the response head, once; a failed start is not repeated. */
    private void start() throws IOException {
        if (connected) {
            return;
        }
        connected = true;
        if (tls) {
            openTls();
        } else {
            handle = Net.connect(Net.address(host), port);
        }
        Net.setTimeout(handle, silence());
        StringBuffer head = new StringBuffer();
        head.append(method).append(' ').append(file).append(" HTTP/1.1\r\n");
        head.append("Host: ").append(host);
        if (port != (tls ? 443 : 80)) {
            head.append(':').append(port);
        }
        head.append("\r\n");
        for (int i = 0; i < reqKeys.size(); i++) {
            String key = reqKeys.elementAt(i);
            if (key == null || key.equalsIgnoreCase("host") || key.equalsIgnoreCase("connection")
                    || key.equalsIgnoreCase("content-length")) {
                continue;
            }
            head.append(key).append(": ").append(reqValues.elementAt(i)).append("\r\n");
        }
        head.append("Connection: close\r\n");
        if (body != null) {
            head.append("Content-Length: ").append(body.size()).append("\r\n");
        }
        head.append("\r\n");
        writeAll(handle, utf8(head.toString()));
        if (body != null) {
            writeAll(handle, body.toByteArray());
        }
        raw = new RawIn(handle);
        raw.startHead(headTime(silence()), silence());
        try {
            // Interim "100 Continue" answers come before the real one.
            do {
                readHead();
            } while (code == 100);
        } catch (IOException e) {
            // A start that failed shows no response at all.
            code = -1;
            message = null;
            respKeys.removeAllElements();
            respValues.removeAllElements();
            throw e;
        }
        raw.endHead();
        in = bodyStream(raw, headerIgnoringCase(respKeys, respValues, "transfer-encoding"),
                contentLength(headerIgnoringCase(respKeys, respValues, "content-length")));
    }

    /** One status line and its headers. */
    private void readHead() throws IOException {
        String status = raw.readLine();
        if (status == null || !status.startsWith("HTTP/")) {
            throw new IOException("bad HTTP response");
        }
        int first = status.indexOf(' ');
        int second = first < 0 ? -1 : status.indexOf(' ', first + 1);
        try {
            code = Integer.parseInt(first < 0 ? "" : second < 0 ? status.substring(first + 1) : status.substring(first + 1, second));
        } catch (NumberFormatException e) {
            throw new IOException("bad HTTP response");
        }
        message = second < 0 ? "" : status.substring(second + 1);
        respKeys.removeAllElements();
        respValues.removeAllElements();
        readHeaders(raw, respKeys, respValues);
    }

    /** The first header of that name, ignoring case. */
    private static String headerIgnoringCase(Vector<String> keys, Vector<String> values, String name) {
        int i = indexIgnoringCase(keys, name);
        return i < 0 ? null : values.elementAt(i);
    }

    /** Chunked when the transfer encoding says so, else of the given length, else up to the end. */
    static InputStream bodyStream(RawIn raw, String transferEncoding, long length) {
        if (transferEncoding != null && transferEncoding.toLowerCase().indexOf("chunked") >= 0) {
            return new ChunkedIn(raw);
        }
        if (length >= 0) {
            return new LimitedIn(raw, length);
        }
        return raw;
    }

    /** Header lines up to an empty line or the end; lines without a name are skipped. */
    static void readHeaders(RawIn raw, Vector<String> keys, Vector<String> values) throws IOException {
        int lines = 0;
        String line;
        while ((line = raw.readLine()) != null && line.length() > 0) {
            if (++lines > MAX_HEADERS) {
                throw new IOException("too many HTTP headers");
            }
            int colon = line.indexOf(':');
            if (colon >= 1) {
                keys.addElement(line.substring(0, colon).trim());
                values.addElement(line.substring(colon + 1).trim());
            }
        }
    }

    static byte[] utf8(String s) {
        try {
            return s.getBytes("UTF-8");
        } catch (UnsupportedEncodingException e) {
            return s.getBytes();
        }
    }

    static void writeAll(int handle, byte[] b) throws IOException {
        int off = 0;
        int len = b.length;
        while (len > 0) {
            int n = Net.write(handle, b, off, len);
            off += n;
            len -= n;
        }
    }

    /** The TLS socket, kept only when its chain leads to a built-in anchor and names the host. */
    private void openTls() throws IOException {
        String address = Net.address(host);
        handle = Net.connectTls(address, port);
        try {
            byte[][] ders = Net.peerCertificates(handle);
            X509Certificate[] chain = new X509Certificate[ders.length];
            for (int i = 0; i < ders.length; i++) {
                chain[i] = new X509Cert(ders[i]);
            }
            if (chain.length == 0) {
                throw new IOException("server sent no certificate");
            }
            try {
                new TrustManagerImpl(null).checkServerTrusted(chain, "GENERIC");
            } catch (CertificateException e) {
                throw new IOException("certificate not trusted: " + e.getMessage());
            }
            if (!new DefaultHostnameVerifier().verify(address, new TlsSession(address, port, chain))) {
                throw new IOException("hostname " + host + " not verified");
            }
            serverChain = chain;
        } catch (IOException e) {
            Net.close(handle);
            handle = -1;
            throw e;
        } catch (RuntimeException e) {
            Net.close(handle);
            handle = -1;
            throw e;
        }
    }
}
