package vqx.vm;

/** The HttpsURLConnection that URL.openConnection makes for "https". */
public class HttpsConnImpl extends javax.net.ssl.HttpsURLConnection {
    public HttpsConnImpl(java.net.URL url) {
        super(url);
    }
}
