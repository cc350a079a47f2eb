package vqx.vm;

import javax.microedition.io.HttpsConnection;

/** An "https" connection: an HttpConn whose socket is TLS. */
public class HttpsConn extends HttpConn implements HttpsConnection {
    HttpsConn(String url) {
        super(url, true);
    }
}
