package javax.microedition.io;

import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import vqx.vm.FileConn;
import vqx.vm.HttpConn;
import vqx.vm.SmsConn;
import vqx.vm.SocketConn;

/**
 * The one door to connections: the URL's scheme, up to its first ':' and
 * in any case, picks the connection kind. Only file connections look at
 * the mode; the time-out flag is ignored everywhere. There are no
 * datagrams, server sockets or "ssl" sockets.
 */
public class Connector {
    public static final int READ = 1;
    public static final int WRITE = 2;
    public static final int READ_WRITE = 3;

    private Connector() {
    }

    public static Connection open(String name) throws IOException {
        return open(name, READ_WRITE, false);
    }

    public static Connection open(String name, int mode) throws IOException {
        return open(name, mode, false);
    }

    public static Connection open(String name, int mode, boolean timeouts) throws IOException {
        if (name == null) {
            throw new IllegalArgumentException("null URL");
        }
        int colon = name.indexOf(':');
        if (colon <= 0) {
            throw new IllegalArgumentException(name);
        }
        String scheme = name.substring(0, colon).toLowerCase();
        if (scheme.equals("socket")) {
            return SocketConn.open(name);
        }
        if (scheme.equals("http")) {
            return new HttpConn(name);
        }
        if (scheme.equals("https")) {
            return HttpConn.secure(name);
        }
        if (scheme.equals("sms")) {
            return new SmsConn(name);
        }
        if (scheme.equals("file")) {
            return FileConn.open(name, mode);
        }
        throw new ConnectionNotFoundException(name);
    }

    public static InputStream openInputStream(String name) throws IOException {
        return input(name).openInputStream();
    }

    public static DataInputStream openDataInputStream(String name) throws IOException {
        return input(name).openDataInputStream();
    }

    public static OutputStream openOutputStream(String name) throws IOException {
        return output(name).openOutputStream();
    }

    public static DataOutputStream openDataOutputStream(String name) throws IOException {
        return output(name).openDataOutputStream();
    }

    /** A connection that cannot give the stream is closed again and refused with its URL. */
    private static InputConnection input(String name) throws IOException {
        Connection c = open(name, READ);
        if (c instanceof InputConnection) {
            return (InputConnection) c;
        }
        c.close();
        throw new IllegalArgumentException(name);
    }

    private static OutputConnection output(String name) throws IOException {
        Connection c = open(name, WRITE);
        if (c instanceof OutputConnection) {
            return (OutputConnection) c;
        }
        c.close();
        throw new IllegalArgumentException(name);
    }
}
