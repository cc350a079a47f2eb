package java.net;

/**
 * An IPv4 address. There is no name service: only "localhost" and
 * address literals are known; names travel as text to the socket natives,
 * which resolve them when they connect.
 */
public class InetAddress implements java.io.Serializable {
    private final String hostName;
    private final byte[] address;

    InetAddress(String hostName, byte[] address) {
        this.hostName = hostName;
        this.address = address;
    }

    public static InetAddress getByName(String host) throws UnknownHostException {
        if (host == null || host.length() == 0 || host.equalsIgnoreCase("localhost")) {
            return new InetAddress(host == null || host.length() == 0 ? "localhost" : host, loopback());
        }
        byte[] a = literal(host);
        if (a == null) {
            throw new UnknownHostException(host);
        }
        return new InetAddress(host, a);
    }

    public static InetAddress[] getAllByName(String host) throws UnknownHostException {
        return new InetAddress[] {getByName(host)};
    }

    public static InetAddress getByAddress(byte[] addr) throws UnknownHostException {
        return getByAddress(null, addr);
    }

    public static InetAddress getByAddress(String host, byte[] addr) throws UnknownHostException {
        if (addr == null || addr.length != 4) {
            throw new UnknownHostException("addr is of illegal length");
        }
        byte[] copy = new byte[4];
        System.arraycopy(addr, 0, copy, 0, 4);
        return new InetAddress(host, copy);
    }

    public static InetAddress getLocalHost() {
        return new InetAddress("localhost", loopback());
    }

    public static InetAddress getLoopbackAddress() {
        return new InetAddress("localhost", loopback());
    }

    private static byte[] loopback() {
        return new byte[] {127, 0, 0, 1};
    }

    /** Four decimal parts of at most 255 each, leading zeros allowed; else null. */
    static byte[] literal(String text) {
        byte[] out = new byte[4];
        int parts = 0;
        int value = 0;
        boolean digits = false;
        for (int i = 0; i <= text.length(); i++) {
            char c = i < text.length() ? text.charAt(i) : '.';
            if (c >= '0' && c <= '9') {
                value = value * 10 + (c - '0');
                digits = true;
                if (value > 255) {
                    return null;
                }
            } else if (c == '.') {
                if (!digits || parts >= 4) {
                    return null;
                }
                out[parts++] = (byte) value;
                value = 0;
                digits = false;
            } else {
                return null;
            }
        }
        return parts == 4 ? out : null;
    }

    public String getHostName() {
        return hostName != null ? hostName : getHostAddress();
    }

    public String getCanonicalHostName() {
        return getHostName();
    }

    public String getHostAddress() {
        return (address[0] & 0xFF) + "." + (address[1] & 0xFF) + "." + (address[2] & 0xFF) + "." + (address[3] & 0xFF);
    }

    public byte[] getAddress() {
        byte[] copy = new byte[4];
        System.arraycopy(address, 0, copy, 0, 4);
        return copy;
    }

    public boolean isLoopbackAddress() {
        return address[0] == 127;
    }

    public boolean isAnyLocalAddress() {
        return address[0] == 0 && address[1] == 0 && address[2] == 0 && address[3] == 0;
    }

    public boolean isReachable(int timeout) {
        return isLoopbackAddress();
    }

    public boolean equals(Object other) {
        if (!(other instanceof InetAddress)) {
            return false;
        }
        byte[] b = ((InetAddress) other).address;
        return address[0] == b[0] && address[1] == b[1] && address[2] == b[2] && address[3] == b[3];
    }

    public int hashCode() {
        return ((address[0] & 0xFF) << 24) | ((address[1] & 0xFF) << 16) | ((address[2] & 0xFF) << 8) | (address[3] & 0xFF);
    }

    public String toString() {
        return (hostName != null ? hostName : "") + "/" + getHostAddress();
    }
}
