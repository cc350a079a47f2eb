package javax.microedition.io;

import java.io.IOException;

/** A URL whose scheme no connection kind of the platform serves. */
public class ConnectionNotFoundException extends IOException {
    public ConnectionNotFoundException() {
    }

    public ConnectionNotFoundException(String message) {
        super(message);
    }
}
