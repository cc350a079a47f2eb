package javax.microedition.io;

import java.io.IOException;

/** Every connection Connector hands out; closing twice does no harm. */
public interface Connection {
    void close() throws IOException;
}
