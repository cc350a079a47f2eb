package java.net;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Vector;

/** A connection to what a URL names; HttpURLConnection is the one kind there is. */
public abstract class URLConnection {
    protected URL url;
    protected boolean doInput = true;
    protected boolean doOutput;
    protected boolean connected;
    protected boolean useCaches = true;
    protected boolean allowUserInteraction;
    private int connectTimeout;
    private int readTimeout;
    Vector<String> reqKeys = new Vector<String>();
    Vector<String> reqValues = new Vector<String>();

    protected URLConnection(URL url) {
        this.url = url;
    }

    public abstract void connect() throws IOException;

    public URL getURL() {
        return url;
    }

    public void setConnectTimeout(int timeout) {
        if (timeout < 0) {
            throw new IllegalArgumentException("timeouts can't be negative");
        }
        connectTimeout = timeout;
    }

    public int getConnectTimeout() {
        return connectTimeout;
    }

    public void setReadTimeout(int timeout) {
        if (timeout < 0) {
            throw new IllegalArgumentException("timeouts can't be negative");
        }
        readTimeout = timeout;
    }

    public int getReadTimeout() {
        return readTimeout;
    }

    private void checkNotConnected() {
        if (connected) {
            throw new IllegalStateException("Already connected");
        }
    }

    public void setDoInput(boolean doinput) {
        checkNotConnected();
        doInput = doinput;
    }

    public boolean getDoInput() {
        return doInput;
    }

    public void setDoOutput(boolean dooutput) {
        checkNotConnected();
        doOutput = dooutput;
    }

    public boolean getDoOutput() {
        return doOutput;
    }

    public void setUseCaches(boolean usecaches) {
        useCaches = usecaches;
    }

    public boolean getUseCaches() {
        return useCaches;
    }

    public void setAllowUserInteraction(boolean allow) {
        allowUserInteraction = allow;
    }

    public boolean getAllowUserInteraction() {
        return allowUserInteraction;
    }

    public void setRequestProperty(String key, String value) {
        checkNotConnected();
        if (key == null) {
            throw new NullPointerException("key is null");
        }
        for (int i = 0; i < reqKeys.size(); i++) {
            if (reqKeys.elementAt(i).equalsIgnoreCase(key)) {
                reqValues.setElementAt(value, i);
                return;
            }
        }
        reqKeys.addElement(key);
        reqValues.addElement(value);
    }

    public void addRequestProperty(String key, String value) {
        checkNotConnected();
        if (key == null) {
            throw new NullPointerException("key is null");
        }
        reqKeys.addElement(key);
        reqValues.addElement(value);
    }

    public String getRequestProperty(String key) {
        checkNotConnected();
        if (key == null) {
            return null;
        }
        for (int i = reqKeys.size() - 1; i >= 0; i--) {
            if (reqKeys.elementAt(i).equalsIgnoreCase(key)) {
                return reqValues.elementAt(i);
            }
        }
        return null;
    }

    /** The request properties by name, values in the order given. */
    public Map<String, List<String>> getRequestProperties() {
        checkNotConnected();
        Map<String, List<String>> all = new LinkedHashMap<String, List<String>>();
        for (int i = 0; i < reqKeys.size(); i++) {
            List<String> values = all.get(reqKeys.elementAt(i));
            if (values == null) {
                values = new ArrayList<String>();
                all.put(reqKeys.elementAt(i), values);
            }
            values.add(reqValues.elementAt(i));
        }
        return all;
    }

    public InputStream getInputStream() throws IOException {
        throw new UnknownServiceException("protocol doesn't support input");
    }

    public OutputStream getOutputStream() throws IOException {
        throw new UnknownServiceException("protocol doesn't support output");
    }

    public String getHeaderField(String name) {
        return null;
    }

    public String getHeaderField(int n) {
        return null;
    }

    public String getHeaderFieldKey(int n) {
        return null;
    }

    /** The response headers by name, values in arrival order; the status line under null. */
    public Map<String, List<String>> getHeaderFields() {
        Map<String, List<String>> all = new LinkedHashMap<String, List<String>>();
        for (int n = 0;; n++) {
            String value = getHeaderField(n);
            if (value == null) {
                return all;
            }
            String key = getHeaderFieldKey(n);
            List<String> values = all.get(key);
            if (values == null) {
                values = new ArrayList<String>();
                all.put(key, values);
            }
            values.add(value);
        }
    }

    public int getHeaderFieldInt(String name, int def) {
        try {
            return Integer.parseInt(getHeaderField(name).trim());
        } catch (Exception e) {
            return def;
        }
    }

    public long getHeaderFieldLong(String name, long def) {
        try {
            return Long.parseLong(getHeaderField(name).trim());
        } catch (Exception e) {
            return def;
        }
    }

    public long getHeaderFieldDate(String name, long def) {
        return def;
    }

    public String getContentType() {
        return getHeaderField("content-type");
    }

    public String getContentEncoding() {
        return getHeaderField("content-encoding");
    }

    public int getContentLength() {
        return getHeaderFieldInt("content-length", -1);
    }

    public long getContentLengthLong() {
        return getHeaderFieldLong("content-length", -1);
    }

    public long getDate() {
        return 0;
    }

    public long getExpiration() {
        return 0;
    }

    public long getLastModified() {
        return 0;
    }

    public String toString() {
        return getClass().getName() + ":" + url;
    }
}
