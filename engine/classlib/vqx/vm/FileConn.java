package vqx.vm;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.util.Enumeration;
import java.util.Hashtable;
import java.util.Vector;
import javax.microedition.io.file.ConnectionClosedException;
import javax.microedition.io.file.FileConnection;
import javax.microedition.io.file.FileSystemRegistry;

/**
 * A "file" connection over the game's own blobs: the file with the
 * absolute path P is the Storage blob PREFIX + P, a directory made by
 * mkdir is an empty marker blob whose name ends with "/", and any other
 * directory exists only because some stored name lies under it. Paths are
 * always normalised ("..", "." and empty segments resolved inside the
 * virtual root), so a game can name nothing but its own blobs. Attribute
 * bits live in memory for the machine's life. Output streams buffer their
 * bytes and rewrite the whole blob when pushed.
 */
public final class FileConn implements FileConnection {
    public static final String PREFIX = "\u0001F:";

    private static final long TOTAL_SIZE = 2147483648L;
    private static final int PUSH_AT = 1048576;
    private static final int HIDDEN = 1;
    private static final int READONLY = 2;
    private static final int UNREADABLE = 4;

    /** Path without its trailing "/" -> attribute bits; absent means none. */
    private static final Hashtable<String, Integer> attributes = new Hashtable<String, Integer>();

    private final String host;
    /** Normalised and absolute; a trailing "/" means the URL names a directory. */
    private String path;
    private boolean open = true;
    private final Vector<Out> outs = new Vector<Out>();

    private FileConn(String host, String path) {
        this.host = host;
        this.path = path;
    }

    /** Every connection may read and write: the mode is not looked at. */
    public static FileConn open(String url, int mode) {
        String s = url.substring(url.indexOf(':') + 1);
        String host = "";
        if (s.startsWith("//")) {
            s = s.substring(2);
            int slash = s.indexOf('/');
            host = slash < 0 ? s : s.substring(0, slash);
            s = slash < 0 ? "/" : s.substring(slash);
        }
        return new FileConn(host, normalise(unescape(s)));
    }

    // ---- Paths and URLs ----------------------------------------------------------------------

    /** Resolves the segments; ".." at the top stays at the top, which keeps every path inside. */
    static String normalise(String text) {
        text = text.replace('\\', '/');
        boolean directory = text.endsWith("/");
        Vector<String> kept = new Vector<String>();
        int start = 0;
        while (start <= text.length()) {
            int end = text.indexOf('/', start);
            if (end < 0) {
                end = text.length();
            }
            String segment = text.substring(start, end);
            boolean last = end == text.length();
            if (segment.equals("..")) {
                if (!kept.isEmpty()) {
                    kept.removeElementAt(kept.size() - 1);
                }
                if (last) {
                    directory = true;
                }
            } else if (segment.length() > 0 && !segment.equals(".")) {
                kept.addElement(segment);
            }
            start = end + 1;
        }
        if (kept.isEmpty()) {
            return "/";
        }
        StringBuffer out = new StringBuffer();
        for (int i = 0; i < kept.size(); i++) {
            out.append('/').append(kept.elementAt(i));
        }
        if (directory) {
            out.append('/');
        }
        return out.toString();
    }

    /** "%" and two hex digits is a byte; each run of such bytes is read as UTF-8. */
    static String unescape(String text) {
        if (text.indexOf('%') < 0) {
            return text;
        }
        StringBuffer out = new StringBuffer();
        byte[] run = new byte[text.length() / 3 + 1];
        int i = 0;
        while (i < text.length()) {
            int n = 0;
            while (i + 2 < text.length() && text.charAt(i) == '%' && hex(text.charAt(i + 1)) >= 0
                    && hex(text.charAt(i + 2)) >= 0) {
                run[n++] = (byte) (hex(text.charAt(i + 1)) * 16 + hex(text.charAt(i + 2)));
                i += 3;
            }
            if (n > 0) {
                out.append(new String(run, 0, n));
            } else {
                out.append(text.charAt(i));
                i++;
            }
        }
        return out.toString();
    }

    private static int hex(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    static String escape(String text) {
        StringBuffer out = new StringBuffer();
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c >= '!' && c <= '~' && c != '%' && c != '#' && c != '?' && c != '"' && c != '<' && c != '>') {
                out.append(c);
                continue;
            }
            int end = i + 1;
            if (c >= '\uD800' && c <= '\uDBFF' && end < text.length() && text.charAt(end) >= '\uDC00'
                    && text.charAt(end) <= '\uDFFF') {
                end++;
            }
            byte[] bytes = text.substring(i, end).getBytes();
            for (int k = 0; k < bytes.length; k++) {
                int b = bytes[k] & 0xFF;
                out.append('%').append("0123456789ABCDEF".charAt(b >> 4)).append("0123456789ABCDEF".charAt(b & 15));
            }
            i = end - 1;
        }
        return out.toString();
    }

    private static String withoutSlash(String p) {
        return p.endsWith("/") ? p.substring(0, p.length() - 1) : p;
    }

    private static String asDirectory(String p) {
        return p.endsWith("/") ? p : p + "/";
    }

    /** The directory holding the path p (which may end with "/"); "/" for "/" itself. */
    private static String parentOf(String p) {
        String f = withoutSlash(p);
        return f.length() == 0 ? "/" : f.substring(0, f.lastIndexOf('/') + 1);
    }

    private static boolean isRoot(String dir) {
        return dir.equals("/") || dir.indexOf('/', 1) == dir.length() - 1;
    }

    // ---- Blobs --------------------------------------------------------------------------------

    /** Names of all file-connection blobs, without the prefix. */
    private static Vector<String> storedNames() {
        Vector<String> names = new Vector<String>();
        String[] all = Storage.list();
        for (int i = 0; all != null && i < all.length; i++) {
            if (all[i] != null && all[i].startsWith(PREFIX)) {
                names.addElement(all[i].substring(PREFIX.length()));
            }
        }
        return names;
    }

    private static boolean fileExists(String p) {
        return !p.endsWith("/") && Storage.size(PREFIX + p) >= 0;
    }

    private static boolean directoryExists(String dir) {
        if (isRoot(dir) || Storage.size(PREFIX + dir) >= 0) {
            return true;
        }
        Vector<String> names = storedNames();
        for (int i = 0; i < names.size(); i++) {
            if (names.elementAt(i).startsWith(dir)) {
                return true;
            }
        }
        return false;
    }

    private static boolean hasChildren(String dir) {
        Vector<String> names = storedNames();
        for (int i = 0; i < names.size(); i++) {
            String n = names.elementAt(i);
            if (n.length() > dir.length() && n.startsWith(dir)) {
                return true;
            }
        }
        return false;
    }

    private static byte[] load(String key) {
        byte[] data = Storage.load(key);
        return data != null ? data : new byte[0];
    }

    private static int bits(String p) {
        Integer b = attributes.get(withoutSlash(p));
        return b != null ? b.intValue() : 0;
    }

    private static void setBit(String p, int bit, boolean on) {
        String key = withoutSlash(p);
        int b = bits(key);
        b = on ? b | bit : b & ~bit;
        if (b == 0) {
            attributes.remove(key);
        } else {
            attributes.put(key, Integer.valueOf(b));
        }
    }

    /**
     * Moves the bits of the path and of everything under it (drops them when
     * to is null), so that nothing later made at the old place inherits them.
     */
    private static void moveAttributes(String from, String to) {
        String fromKey = withoutSlash(from);
        String toKey = to == null ? null : withoutSlash(to);
        Vector<String> keys = new Vector<String>();
        Enumeration<String> e = attributes.keys();
        while (e.hasMoreElements()) {
            String k = e.nextElement();
            if (k.equals(fromKey) || k.startsWith(fromKey + "/")) {
                keys.addElement(k);
            }
        }
        for (int i = 0; i < keys.size(); i++) {
            String k = keys.elementAt(i);
            Integer b = attributes.remove(k);
            if (to != null) {
                attributes.put(toKey + k.substring(fromKey.length()), b);
            }
        }
    }

    // ---- The connection -----------------------------------------------------------------------

    private void check() {
        if (!open) {
            throw new ConnectionClosedException("Connection Closed");
        }
    }

    private boolean isFile() {
        return fileExists(path);
    }

    private boolean namesDirectory() {
        return path.endsWith("/") || (!isFile() && directoryExists(path + "/"));
    }

    private void closeOutputs() throws IOException {
        while (!outs.isEmpty()) {
            outs.elementAt(0).close();
        }
    }

    private void flushOutputs() throws IOException {
        for (int i = 0; i < outs.size(); i++) {
            outs.elementAt(i).push();
        }
    }

    public boolean isOpen() {
        return open;
    }

    public void close() {
        open = false;
    }

    public InputStream openInputStream() throws IOException {
        check();
        if (!isFile()) {
            if (directoryExists(asDirectory(path))) {
                throw new IOException("Is A Directory: " + getURL());
            }
            throw new IOException("File Does Not Exist: " + getURL());
        }
        if ((bits(path) & UNREADABLE) != 0) {
            throw new IOException("Not Readable: " + getURL());
        }
        return new ByteArrayInputStream(load(PREFIX + path));
    }

    public DataInputStream openDataInputStream() throws IOException {
        return new DataInputStream(openInputStream());
    }

    public OutputStream openOutputStream() throws IOException {
        return openOutputStream(0);
    }

    public DataOutputStream openDataOutputStream() throws IOException {
        return new DataOutputStream(openOutputStream());
    }

    public OutputStream openOutputStream(long byteOffset) throws IOException {
        check();
        if (byteOffset < 0) {
            throw new IllegalArgumentException("Negative Offset");
        }
        if (namesDirectory()) {
            throw new IOException("Is A Directory: " + getURL());
        }
        if ((bits(path) & READONLY) != 0) {
            throw new IOException("Read Only: " + getURL());
        }
        String key = PREFIX + path;
        long size = Storage.size(key);
        if (size < 0) {
            Storage.save(key, new byte[0]);
            size = 0;
        }
        Out out = new Out(key, Math.min(byteOffset, size));
        outs.addElement(out);
        return out;
    }

    public long totalSize() {
        check();
        return TOTAL_SIZE;
    }

    public long usedSize() {
        check();
        long used = 0;
        Vector<String> names = storedNames();
        for (int i = 0; i < names.size(); i++) {
            long size = Storage.size(PREFIX + names.elementAt(i));
            if (size > 0) {
                used += size;
            }
        }
        return used;
    }

    public long availableSize() {
        return Math.max(0, TOTAL_SIZE - usedSize());
    }

    public long directorySize(boolean includeSubDirs) throws IOException {
        check();
        if (isFile()) {
            throw new IOException("Not A Directory: " + getURL());
        }
        String dir = asDirectory(path);
        if (!directoryExists(dir)) {
            return -1;
        }
        long total = 0;
        Vector<String> names = storedNames();
        for (int i = 0; i < names.size(); i++) {
            String n = names.elementAt(i);
            if (!n.startsWith(dir) || n.endsWith("/")) {
                continue;
            }
            if (!includeSubDirs && n.indexOf('/', dir.length()) >= 0) {
                continue;
            }
            long size = Storage.size(PREFIX + n);
            if (size > 0) {
                total += size;
            }
        }
        return total;
    }

    public long fileSize() throws IOException {
        check();
        if (namesDirectory()) {
            throw new IOException("Is A Directory: " + getURL());
        }
        return Storage.size(PREFIX + path);
    }

    public boolean canRead() {
        return exists() && (bits(path) & UNREADABLE) == 0;
    }

    public boolean canWrite() {
        return exists() && (bits(path) & READONLY) == 0;
    }

    public boolean isHidden() {
        return exists() && ((bits(path) & HIDDEN) != 0 || getName().startsWith("."));
    }

    private void mustExist() throws IOException {
        if (!exists()) {
            throw new IOException("Does Not Exist: " + getURL());
        }
    }

    public void setReadable(boolean readable) throws IOException {
        mustExist();
        setBit(path, UNREADABLE, !readable);
    }

    public void setWritable(boolean writable) throws IOException {
        mustExist();
        setBit(path, READONLY, !writable);
    }

    public void setHidden(boolean hidden) throws IOException {
        mustExist();
        setBit(path, HIDDEN, hidden);
    }

    public long lastModified() {
        check();
        if (isFile()) {
            return Storage.modified(PREFIX + path);
        }
        return Storage.modified(PREFIX + asDirectory(path));
    }

    public Enumeration list() throws IOException {
        return list("*", false);
    }

    public Enumeration list(String filter, boolean includeHidden) throws IOException {
        check();
        if (filter == null) {
            throw new NullPointerException();
        }
        if (filter.indexOf('/') >= 0) {
            throw new IllegalArgumentException("Filter Has Path: " + filter);
        }
        if (isFile()) {
            throw new IOException("Not A Directory: " + getURL());
        }
        String dir = asDirectory(path);
        if (!directoryExists(dir)) {
            throw new IOException("Directory Does Not Exist: " + getURL());
        }
        Vector<String> found = new Vector<String>();
        if (dir.equals("/")) {
            Enumeration roots = FileSystemRegistry.listRoots();
            while (roots.hasMoreElements()) {
                found.addElement((String) roots.nextElement());
            }
        }
        Vector<String> names = storedNames();
        for (int i = 0; i < names.size(); i++) {
            String n = names.elementAt(i);
            if (n.length() <= dir.length() || !n.startsWith(dir)) {
                continue;
            }
            String rest = n.substring(dir.length());
            int slash = rest.indexOf('/');
            String candidate = slash < 0 ? rest : rest.substring(0, slash + 1);
            if (!found.contains(candidate)) {
                found.addElement(candidate);
            }
        }
        Vector<String> kept = new Vector<String>();
        for (int i = 0; i < found.size(); i++) {
            String c = found.elementAt(i);
            if (!glob(filter, withoutSlash(c))) {
                continue;
            }
            if (!includeHidden && ((bits(dir + c) & HIDDEN) != 0 || c.startsWith("."))) {
                continue;
            }
            // Insertion after every equal lower-case form keeps equal names in the order found.
            String lower = c.toLowerCase();
            int at = kept.size();
            while (at > 0 && kept.elementAt(at - 1).toLowerCase().compareTo(lower) > 0) {
                at--;
            }
            kept.insertElementAt(c, at);
        }
        return kept.elements();
    }

    /**
     * '*' matches any run, every other character itself, without regard to
     * case. Backtracks only to the last '*', so the cost stays linear in the
     * product of the lengths however many stars the filter holds.
     */
    static boolean glob(String pattern, String name) {
        String p = pattern.toLowerCase();
        String n = name.toLowerCase();
        int pi = 0;
        int ni = 0;
        int star = -1;
        int resume = 0;
        while (ni < n.length()) {
            if (pi < p.length() && p.charAt(pi) == '*') {
                star = pi++;
                resume = ni;
            } else if (pi < p.length() && p.charAt(pi) == n.charAt(ni)) {
                pi++;
                ni++;
            } else if (star >= 0) {
                pi = star + 1;
                ni = ++resume;
            } else {
                return false;
            }
        }
        while (pi < p.length() && p.charAt(pi) == '*') {
            pi++;
        }
        return pi == p.length();
    }

    public void create() throws IOException {
        check();
        if (path.endsWith("/")) {
            throw new IOException("URL Is A Directory: " + getURL());
        }
        if (isFile() || directoryExists(path + "/")) {
            throw new IOException("Already Exists: " + getURL());
        }
        Storage.save(PREFIX + path, new byte[0]);
    }

    public void mkdir() throws IOException {
        check();
        String dir = asDirectory(path);
        if (fileExists(withoutSlash(path)) || directoryExists(dir)) {
            throw new IOException("Already Exists: " + getURL());
        }
        Storage.save(PREFIX + dir, new byte[0]);
    }

    public boolean exists() {
        check();
        if (path.endsWith("/")) {
            return directoryExists(path);
        }
        return isFile() || directoryExists(path + "/");
    }

    public boolean isDirectory() {
        check();
        if (path.endsWith("/")) {
            return directoryExists(path);
        }
        return !isFile() && directoryExists(path + "/");
    }

    public void delete() throws IOException {
        check();
        if (isFile()) {
            for (int i = 0; i < outs.size(); i++) {
                outs.elementAt(i).discard();
            }
            outs.removeAllElements();
            Storage.delete(PREFIX + path);
            moveAttributes(path, null);
            return;
        }
        String dir = asDirectory(path);
        if (isRoot(dir)) {
            throw new IOException("Cannot Delete Root: " + getURL());
        }
        if (!directoryExists(dir)) {
            throw new IOException("Does Not Exist: " + getURL());
        }
        if (hasChildren(dir)) {
            throw new IOException("Directory Not Empty: " + getURL());
        }
        Storage.delete(PREFIX + dir);
        moveAttributes(dir, null);
    }

    /**
     * "." and ".." are refused as well: a blob of such a name could never be
     * opened again, because every path is normalised on the way in.
     */
    private static boolean badName(String name) {
        return name.length() == 0 || name.indexOf('/') >= 0 || name.indexOf('\\') >= 0 || name.equals(".")
                || name.equals("..");
    }

    public void rename(String newName) throws IOException {
        check();
        if (newName == null) {
            throw new NullPointerException();
        }
        String name = withoutSlash(newName);
        if (badName(name)) {
            throw new IllegalArgumentException("Bad Name: " + newName);
        }
        boolean file = isFile();
        if (!file) {
            if (isRoot(asDirectory(path))) {
                throw new IOException("Cannot Rename Root");
            }
            if (!directoryExists(asDirectory(path))) {
                throw new IOException("Does Not Exist: " + getURL());
            }
        }
        String parent = parentOf(path);
        String target = parent + name;
        if (fileExists(target) || directoryExists(target + "/")) {
            throw new IOException("Already Exists: " + parent + name);
        }
        closeOutputs();
        if (file) {
            Storage.save(PREFIX + target, load(PREFIX + path));
            Storage.delete(PREFIX + path);
            moveAttributes(path, target);
            path = target;
            return;
        }
        String from = asDirectory(path);
        String to = target + "/";
        Vector<String> names = storedNames();
        for (int i = 0; i < names.size(); i++) {
            String n = names.elementAt(i);
            if (n.startsWith(from)) {
                Storage.save(PREFIX + to + n.substring(from.length()), load(PREFIX + n));
                Storage.delete(PREFIX + n);
            }
        }
        moveAttributes(from, to);
        path = path.endsWith("/") ? to : target;
    }

    public void truncate(long byteOffset) throws IOException {
        check();
        if (byteOffset < 0) {
            throw new IllegalArgumentException("Negative Offset");
        }
        if (!isFile()) {
            if (exists()) {
                throw new IOException("Is A Directory: " + getURL());
            }
            throw new IOException("File Does Not Exist: " + getURL());
        }
        if ((bits(path) & READONLY) != 0) {
            throw new IOException("Read Only: " + getURL());
        }
        flushOutputs();
        byte[] data = load(PREFIX + path);
        if (data.length > byteOffset) {
            byte[] kept = new byte[(int) byteOffset];
            System.arraycopy(data, 0, kept, 0, kept.length);
            Storage.save(PREFIX + path, kept);
        }
    }

    public void setFileConnection(String fileName) throws IOException {
        check();
        if (fileName == null) {
            throw new NullPointerException();
        }
        if (isFile()) {
            throw new IOException("Not A Directory: " + getURL());
        }
        String dir = asDirectory(path);
        String next;
        if (fileName.equals("..")) {
            next = parentOf(dir);
        } else {
            String name = withoutSlash(fileName);
            if (name.length() == 0 || name.indexOf('/') >= 0) {
                throw new IllegalArgumentException("Bad Name: " + fileName);
            }
            if (!fileName.endsWith("/") && fileExists(dir + name)) {
                next = dir + name;
            } else if (directoryExists(dir + name + "/")) {
                next = dir + name + "/";
            } else {
                throw new IllegalArgumentException("Does Not Exist: " + dir + fileName);
            }
        }
        closeOutputs();
        path = next;
    }

    public String getName() {
        if (path.equals("/") || (path.endsWith("/") && isRoot(path))) {
            return "";
        }
        String f = withoutSlash(path);
        String last = f.substring(f.lastIndexOf('/') + 1);
        return path.endsWith("/") ? last + "/" : last;
    }

    public String getPath() {
        if (path.equals("/") || (path.endsWith("/") && isRoot(path))) {
            return path;
        }
        return parentOf(path);
    }

    public String getURL() {
        return "file://" + host + escape(path);
    }

    public String toString() {
        return getURL();
    }

    /** Buffers writes and rewrites the whole blob at each push. */
    final class Out extends OutputStream {
        private final String key;
        private long pos;
        private final ByteArrayOutputStream buf = new ByteArrayOutputStream();
        private boolean closed;

        Out(String key, long pos) {
            this.key = key;
            this.pos = pos;
        }

        public void write(int b) throws IOException {
            if (closed) {
                throw new IOException("Stream Closed");
            }
            buf.write(b);
        }

        public void write(byte[] b, int off, int len) throws IOException {
            if (closed) {
                throw new IOException("Stream Closed");
            }
            if (b == null) {
                throw new NullPointerException();
            }
            if (off < 0 || len < 0 || off > b.length - len) {
                throw new IndexOutOfBoundsException();
            }
            buf.write(b, off, len);
            if (buf.size() >= PUSH_AT) {
                push();
            }
        }

        public void flush() throws IOException {
            push();
        }

        public void close() throws IOException {
            if (closed) {
                return;
            }
            push();
            closed = true;
            outs.removeElement(this);
        }

        /** Closes without writing what is buffered (the file was deleted under the stream). */
        void discard() {
            buf.reset();
            closed = true;
        }

        void push() throws IOException {
            int n = buf.size();
            if (n == 0) {
                return;
            }
            byte[] data = load(key);
            if (pos + n > Integer.MAX_VALUE) {
                throw new IOException("File Too Large");
            }
            int end = (int) pos + n;
            if (end > data.length) {
                byte[] grown = new byte[end];
                System.arraycopy(data, 0, grown, 0, data.length);
                data = grown;
            }
            System.arraycopy(buf.toByteArray(), 0, data, (int) pos, n);
            Storage.save(key, data);
            pos = end;
            buf.reset();
        }
    }
}
