package vqx.vm;

/** The HttpURLConnection that URL.openConnection makes for "http". */
public class HttpConnImpl extends java.net.HttpURLConnection {
    public HttpConnImpl(java.net.URL url) {
        super(url);
    }
}
