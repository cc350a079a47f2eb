package java.net;

import java.io.ByteArrayOutputStream;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import vqx.vm.HttpExchange;
import vqx.vm.Net;

/**
 * HTTP/1.1 over the machine's sockets: one request per connection with
 * "Connection: close", the request body sent whole when the request is
 * made, no redirects followed (a 3xx answer is what the game gets).
 */
public abstract class HttpURLConnection extends URLConnection {
    public static final int HTTP_OK = 200;
    public static final int HTTP_CREATED = 201;
    public static final int HTTP_ACCEPTED = 202;
    public static final int HTTP_NO_CONTENT = 204;
    public static final int HTTP_MOVED_PERM = 301;
    public static final int HTTP_MOVED_TEMP = 302;
    public static final int HTTP_SEE_OTHER = 303;
    public static final int HTTP_NOT_MODIFIED = 304;
    public static final int HTTP_BAD_REQUEST = 400;
    public static final int HTTP_UNAUTHORIZED = 401;
    public static final int HTTP_FORBIDDEN = 403;
    public static final int HTTP_NOT_FOUND = 404;
    public static final int HTTP_CONFLICT = 409;
    public static final int HTTP_GONE = 410;
    public static final int HTTP_INTERNAL_ERROR = 500;
    public static final int HTTP_BAD_GATEWAY = 502;
    public static final int HTTP_UNAVAILABLE = 503;
    public static final int HTTP_GATEWAY_TIMEOUT = 504;

    private static final String[] METHODS = {"GET", "POST", "HEAD", "OPTIONS", "PUT", "DELETE", "TRACE"};

    protected String method = "GET";
    protected int responseCode = -1;
    protected String responseMessage;
    protected boolean instanceFollowRedirects = true;
    private ByteArrayOutputStream body;
    private HttpExchange exchange;

    protected HttpURLConnection(URL u) {
        super(u);
    }

    public void setRequestMethod(String method) throws ProtocolException {
        if (connected) {
            throw new ProtocolException("Can't reset method: already connected");
        }
        for (int i = 0; i < METHODS.length; i++) {
            if (METHODS[i].equals(method)) {
                this.method = method;
                return;
            }
        }
        throw new ProtocolException("Invalid HTTP method: " + method);
    }

    public String getRequestMethod() {
        return method;
    }

    public void setInstanceFollowRedirects(boolean follow) {
        instanceFollowRedirects = follow;
    }

    public boolean getInstanceFollowRedirects() {
        return instanceFollowRedirects;
    }

    public void setChunkedStreamingMode(int chunklen) {
    }

    public void setFixedLengthStreamingMode(int contentLength) {
    }

    public void setFixedLengthStreamingMode(long contentLength) {
    }

    public boolean usingProxy() {
        return false;
    }

    public OutputStream getOutputStream() throws IOException {
        if (!doOutput) {
            throw new ProtocolException("cannot write to a URLConnection if doOutput=false - call setDoOutput(true)");
        }
        if (connected) {
            throw new ProtocolException("Cannot write output after reading input.");
        }
        if (method.equals("GET")) {
            method = "POST";
        }
        if (body == null) {
            body = new ByteArrayOutputStream();
        }
        return body;
    }

    /** Opens the socket; an HTTPS connection opens a TLS one and checks its server. */
    protected int openHandle(String host, int port, int timeout) throws IOException {
        return Net.connect(host, port, timeout);
    }

    public void connect() throws IOException {
        if (connected) {
            return;
        }
        String host = url.getHost();
        if (host == null || host.length() == 0) {
            throw new UnknownHostException("no host");
        }
        int port = url.getPort() != -1 ? url.getPort() : url.getDefaultPort();
        int handle = openHandle(Net.address(host), port, 0);
        connected = true;
        try {
            String hostValue = port == url.getDefaultPort() ? host : host + ":" + port;
            String target = url.getFile().length() == 0 ? "/" : url.getFile();
            byte[] bytes = body == null ? null : body.toByteArray();
            exchange = HttpExchange.send(handle, method, hostValue, target, reqKeys, reqValues, bytes, getReadTimeout(),
                    null);
            responseCode = exchange.code();
            responseMessage = exchange.message();
        } catch (IOException e) {
            Net.close(handle);
            throw e;
        }
    }

    /** The exchange of a connection whose request went out, else the failure of its start. */
    private HttpExchange exchange() throws IOException {
        connect();
        if (exchange == null) {
            throw new IOException("no response");
        }
        return exchange;
    }

    public int getResponseCode() throws IOException {
        exchange();
        return responseCode;
    }

    public String getResponseMessage() throws IOException {
        exchange();
        return responseMessage;
    }

    public InputStream getInputStream() throws IOException {
        if (!doInput) {
            throw new ProtocolException("Cannot read from URLConnection if doInput=false (call setDoInput(true))");
        }
        HttpExchange x = exchange();
        if (responseCode >= 400) {
            if (responseCode == 404 || responseCode == 410) {
                throw new FileNotFoundException(url.toString());
            }
            throw new IOException("Server returned HTTP response code: " + responseCode + " for URL: " + url);
        }
        return x.body();
    }

    public InputStream getErrorStream() {
        return connected && exchange != null && responseCode >= 400 ? exchange.body() : null;
    }

    public String getHeaderField(String name) {
        try {
            return exchange().header(name);
        } catch (IOException e) {
            return null;
        }
    }

    public String getHeaderField(int n) {
        try {
            return exchange().headerValue(n);
        } catch (IOException e) {
            return null;
        }
    }

    public String getHeaderFieldKey(int n) {
        try {
            return exchange().headerKey(n);
        } catch (IOException e) {
            return null;
        }
    }

    public void disconnect() {
        if (exchange != null) {
            exchange.close();
        }
    }
}
