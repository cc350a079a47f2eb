package java.net;

import java.io.IOException;
import java.io.InputStream;

/** An "http" or "https" URL; no other protocol is known. */
public final class URL implements java.io.Serializable {
    private final String protocol;
    private final String host;
    private final int port;
    private final String file;
    private final String ref;

    public URL(String spec) throws MalformedURLException {
        if (spec == null) {
            throw new MalformedURLException("null");
        }
        String s = spec.trim();
        int colon = s.indexOf(':');
        int slash = s.indexOf('/');
        if (colon <= 0 || (slash >= 0 && slash < colon)) {
            throw new MalformedURLException("no protocol: " + spec);
        }
        protocol = checkedProtocol(s.substring(0, colon));
        String rest = s.substring(colon + 1);
        int hash = rest.indexOf('#');
        ref = hash < 0 ? null : rest.substring(hash + 1);
        if (hash >= 0) {
            rest = rest.substring(0, hash);
        }
        if (!rest.startsWith("//")) {
            throw new MalformedURLException("no host: " + spec);
        }
        rest = rest.substring(2);
        int end = rest.length();
        for (int i = 0; i < rest.length(); i++) {
            char c = rest.charAt(i);
            if (c == '/' || c == '?') {
                end = i;
                break;
            }
        }
        String authority = rest.substring(0, end);
        String f = rest.substring(end);
        if (f.startsWith("?")) {
            f = "/" + f;
        }
        file = f;
        int at = authority.lastIndexOf('@');
        if (at >= 0) {
            authority = authority.substring(at + 1);
        }
        int pc = authority.lastIndexOf(':');
        if (pc >= 0 && authority.indexOf(']', pc) < 0) {
            host = authority.substring(0, pc);
            port = parsePort(authority.substring(pc + 1));
        } else {
            host = authority;
            port = -1;
        }
    }

    public URL(String protocol, String host, int port, String file) throws MalformedURLException {
        this.protocol = checkedProtocol(protocol);
        if (port < -1 || port > 65535) {
            throw new MalformedURLException("Invalid port number :" + port);
        }
        this.host = host == null ? "" : host;
        this.port = port;
        String f = file == null ? "" : file;
        int hash = f.indexOf('#');
        this.ref = hash < 0 ? null : f.substring(hash + 1);
        this.file = hash < 0 ? f : f.substring(0, hash);
    }

    public URL(String protocol, String host, String file) throws MalformedURLException {
        this(protocol, host, -1, file);
    }

    private static String checkedProtocol(String p) throws MalformedURLException {
        String lower = p == null ? null : p.toLowerCase();
        if (lower == null || !(lower.equals("http") || lower.equals("https"))) {
            throw new MalformedURLException("unknown protocol: " + lower);
        }
        return lower;
    }

    private static int parsePort(String text) throws MalformedURLException {
        if (text.length() == 0) {
            return -1;
        }
        long value = 0;
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c < '0' || c > '9') {
                throw new MalformedURLException("For input string: \"" + text + "\"");
            }
            if (value <= 65535) {
                value = value * 10 + (c - '0');
            }
        }
        if (value > 65535) {
            throw new MalformedURLException("Invalid port number :" + text);
        }
        return (int) value;
    }

    public String getProtocol() {
        return protocol;
    }

    public String getHost() {
        return host;
    }

    public int getPort() {
        return port;
    }

    public int getDefaultPort() {
        return protocol.equals("https") ? 443 : 80;
    }

    public String getFile() {
        return file;
    }

    public String getPath() {
        int q = file.indexOf('?');
        return q < 0 ? file : file.substring(0, q);
    }

    public String getQuery() {
        int q = file.indexOf('?');
        return q < 0 ? null : file.substring(q + 1);
    }

    public String getRef() {
        return ref;
    }

    public String getAuthority() {
        return port == -1 ? host : host + ":" + port;
    }

    public String getUserInfo() {
        return null;
    }

    public String toExternalForm() {
        return protocol + "://" + host + (port == -1 ? "" : ":" + port) + file + (ref == null ? "" : "#" + ref);
    }

    public String toString() {
        return toExternalForm();
    }

    public URI toURI() throws URISyntaxException {
        return new URI(toExternalForm());
    }

    public boolean equals(Object other) {
        return other instanceof URL && ((URL) other).toExternalForm().equals(toExternalForm());
    }

    public int hashCode() {
        return toExternalForm().hashCode();
    }

    public URLConnection openConnection() throws IOException {
        if (protocol.equals("https")) {
            return new vqx.vm.HttpsConnImpl(this);
        }
        return new vqx.vm.HttpConnImpl(this);
    }

    public InputStream openStream() throws IOException {
        return openConnection().getInputStream();
    }
}
