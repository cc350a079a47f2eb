package java.awt;

import java.io.IOException;
import java.net.URI;

/** Hands web addresses to the platform, which opens none: browsing always fails. */
public class Desktop {
    private static Desktop instance;

    private Desktop() {
    }

    public static boolean isDesktopSupported() {
        return true;
    }

    public static synchronized Desktop getDesktop() {
        if (instance == null) {
            instance = new Desktop();
        }
        return instance;
    }

    public void browse(URI uri) throws IOException {
        if (uri == null) {
            throw new NullPointerException();
        }
        if (!vqx.vm.Midp.platformRequest(uri.toString())) {
            throw new IOException("Không Mở Được Trang: " + uri);
        }
    }
}
