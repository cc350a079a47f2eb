package java.net;

/**
 * A lenient URI: the parts are split as written, without percent decoding
 * or checks beyond refusing spaces. Equality and order are those of the
 * original text.
 */
public final class URI implements Comparable<URI>, java.io.Serializable {
    private final String string;
    private String scheme;
    private String host;
    private int port = -1;
    private String path;
    private String query;
    private String fragment;
    private String schemeSpecific;
    private String authority;
    private String userInfo;

    public URI(String str) throws URISyntaxException {
        if (str == null) {
            throw new NullPointerException();
        }
        int space = str.indexOf(' ');
        if (space >= 0) {
            throw new URISyntaxException(str, "Illegal character in URI", space);
        }
        string = str;
        String rest = str;
        int hash = rest.indexOf('#');
        if (hash >= 0) {
            fragment = rest.substring(hash + 1);
            rest = rest.substring(0, hash);
        }
        int colon = rest.indexOf(':');
        int slash = rest.indexOf('/');
        if (colon > 0 && (slash < 0 || colon < slash)) {
            scheme = rest.substring(0, colon);
            rest = rest.substring(colon + 1);
            if (!rest.startsWith("/")) {
                schemeSpecific = rest;
                return;
            }
        }
        int question = rest.indexOf('?');
        if (question >= 0) {
            query = rest.substring(question + 1);
            rest = rest.substring(0, question);
        }
        if (rest.startsWith("//")) {
            rest = rest.substring(2);
            int end = rest.indexOf('/');
            String auth = end < 0 ? rest : rest.substring(0, end);
            rest = end < 0 ? "" : rest.substring(end);
            if (auth.length() > 0) {
                authority = auth;
                int at = auth.lastIndexOf('@');
                String hostPort = auth;
                if (at >= 0) {
                    userInfo = auth.substring(0, at);
                    hostPort = auth.substring(at + 1);
                }
                int pc = hostPort.lastIndexOf(':');
                if (pc >= 0 && hostPort.indexOf(']', pc) < 0) {
                    host = hostPort.substring(0, pc);
                    try {
                        port = Integer.parseInt(hostPort.substring(pc + 1));
                    } catch (NumberFormatException e) {
                        port = -1;
                    }
                } else {
                    host = hostPort;
                }
            }
        }
        path = rest;
    }

    public static URI create(String str) {
        try {
            return new URI(str);
        } catch (URISyntaxException e) {
            throw new IllegalArgumentException(e.getMessage());
        }
    }

    public String getScheme() {
        return scheme;
    }

    public String getHost() {
        return host;
    }

    public int getPort() {
        return port;
    }

    public String getPath() {
        return path;
    }

    public String getRawPath() {
        return path;
    }

    public String getQuery() {
        return query;
    }

    public String getRawQuery() {
        return query;
    }

    public String getFragment() {
        return fragment;
    }

    public String getRawFragment() {
        return fragment;
    }

    public String getAuthority() {
        return authority;
    }

    public String getRawAuthority() {
        return authority;
    }

    public String getUserInfo() {
        return userInfo;
    }

    public String getRawUserInfo() {
        return userInfo;
    }

    public boolean isAbsolute() {
        return scheme != null;
    }

    public boolean isOpaque() {
        return schemeSpecific != null;
    }

    /** The opaque part, or the text between the scheme's ':' and the '#'. */
    public String getSchemeSpecificPart() {
        if (schemeSpecific != null) {
            return schemeSpecific;
        }
        String s = string;
        int hash = s.indexOf('#');
        if (hash >= 0) {
            s = s.substring(0, hash);
        }
        return scheme == null ? s : s.substring(scheme.length() + 1);
    }

    public String getRawSchemeSpecificPart() {
        return getSchemeSpecificPart();
    }

    public URL toURL() throws MalformedURLException {
        if (scheme == null) {
            throw new IllegalArgumentException("URI is not absolute");
        }
        return new URL(string);
    }

    public String toString() {
        return string;
    }

    public String toASCIIString() {
        return string;
    }

    public int compareTo(URI other) {
        return string.compareTo(other.string);
    }

    public boolean equals(Object other) {
        return other instanceof URI && ((URI) other).string.equals(string);
    }

    public int hashCode() {
        return string.hashCode();
    }
}
