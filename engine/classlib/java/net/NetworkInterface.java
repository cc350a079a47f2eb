package java.net;

import java.security.MessageDigest;
import java.util.Enumeration;
import java.util.Vector;

/**
 * The one network interface a game can see, "wlan0", whose hardware
 * address is derived from the device id (property vqx.device.id) the same
 * way the application derives the address by which the service knows this
 * PC; without a device id there is no interface.
 */
public final class NetworkInterface {
    /** The fixed text hashed in front of the device id; the application hashes the same. */
    private static final String MAC_PREFIX = "kavrilo";

    private static NetworkInterface card;
    private static boolean made;

    private final String name;
    private final byte[] mac;

    private NetworkInterface(String name, byte[] mac) {
        this.name = name;
        this.mac = mac;
    }

    private static synchronized NetworkInterface card() {
        if (!made) {
            made = true;
            String id = System.getProperty("vqx.device.id");
            if (id != null && id.length() > 0) {
                try {
                    byte[] digest = MessageDigest.getInstance("SHA-256").digest((MAC_PREFIX + id).getBytes("UTF-8"));
                    byte[] mac = new byte[6];
                    System.arraycopy(digest, 0, mac, 0, 6);
                    mac[0] = (byte) ((mac[0] & 0xFC) | 0x02);
                    card = new NetworkInterface("wlan0", mac);
                } catch (Exception e) {
                    card = null;
                }
            }
        }
        return card;
    }

    public static Enumeration<NetworkInterface> getNetworkInterfaces() throws SocketException {
        Vector<NetworkInterface> all = new Vector<NetworkInterface>();
        NetworkInterface c = card();
        if (c != null) {
            all.addElement(c);
        }
        return all.elements();
    }

    public static NetworkInterface getByName(String name) throws SocketException {
        if (name == null) {
            throw new NullPointerException();
        }
        NetworkInterface c = card();
        return c != null && c.name.equals(name) ? c : null;
    }

    public static NetworkInterface getByInetAddress(InetAddress address) throws SocketException {
        if (address == null) {
            throw new NullPointerException();
        }
        return card();
    }

    public static NetworkInterface getByIndex(int index) throws SocketException {
        if (index < 0) {
            throw new IllegalArgumentException("Interface index can't be negative");
        }
        return index == 1 ? card() : null;
    }

    public byte[] getHardwareAddress() throws SocketException {
        byte[] copy = new byte[6];
        System.arraycopy(mac, 0, copy, 0, 6);
        return copy;
    }

    public Enumeration<InetAddress> getInetAddresses() {
        return new Vector<InetAddress>().elements();
    }

    public boolean isLoopback() throws SocketException {
        return false;
    }

    public boolean isUp() throws SocketException {
        return true;
    }

    public boolean isVirtual() {
        return false;
    }

    public boolean isPointToPoint() throws SocketException {
        return false;
    }

    public boolean supportsMulticast() throws SocketException {
        return true;
    }

    public int getMTU() throws SocketException {
        return 1500;
    }

    public int getIndex() {
        return 1;
    }

    public NetworkInterface getParent() {
        return null;
    }

    public String getName() {
        return name;
    }

    public String getDisplayName() {
        return name;
    }

    public String toString() {
        return "name:" + name + " (" + name + ")";
    }

    public boolean equals(Object other) {
        return other instanceof NetworkInterface && ((NetworkInterface) other).name.equals(name);
    }

    public int hashCode() {
        return name.hashCode();
    }
}
