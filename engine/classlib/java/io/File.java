package java.io;

/**
 * A path name over a file system that does not exist: the path text is kept
 * as given (no normalisation), every query about the file answers as for a
 * missing file, and nothing can be created.
 */
public class File implements Comparable<File> {
    public static final char separatorChar = '/';
    public static final String separator = "/";
    public static final char pathSeparatorChar = ':';
    public static final String pathSeparator = ":";

    private final String path;

    public File(String pathname) {
        if (pathname == null) {
            throw new NullPointerException();
        }
        this.path = pathname;
    }

    public File(String parent, String child) {
        this.path = join(parent, child);
    }

    public File(File parent, String child) {
        this.path = join(parent == null ? null : parent.path, child);
    }

    private static String join(String parent, String child) {
        if (child == null) {
            throw new NullPointerException();
        }
        if (parent == null || parent.length() == 0) {
            return child;
        }
        return parent.endsWith("/") ? parent + child : parent + "/" + child;
    }

    public String getName() {
        return path.substring(path.lastIndexOf('/') + 1);
    }

    public String getParent() {
        int slash = path.lastIndexOf('/');
        if (slash > 0) {
            return path.substring(0, slash);
        }
        if (slash == 0 && path.length() > 1) {
            return "/";
        }
        return null;
    }

    public File getParentFile() {
        String parent = getParent();
        return parent == null ? null : new File(parent);
    }

    public String getPath() {
        return path;
    }

    public String toString() {
        return path;
    }

    public boolean isAbsolute() {
        return path.startsWith("/");
    }

    /** Relative paths are taken from the root. */
    public String getAbsolutePath() {
        return isAbsolute() ? path : "/" + path;
    }

    public File getAbsoluteFile() {
        return new File(getAbsolutePath());
    }

    public String getCanonicalPath() throws IOException {
        return path;
    }

    public File getCanonicalFile() throws IOException {
        return this;
    }

    public boolean exists() {
        return false;
    }

    public boolean isFile() {
        return false;
    }

    public boolean isDirectory() {
        return false;
    }

    public boolean canRead() {
        return false;
    }

    public boolean canWrite() {
        return false;
    }

    public boolean isHidden() {
        return false;
    }

    public long length() {
        return 0L;
    }

    public long lastModified() {
        return 0L;
    }

    public boolean delete() {
        return false;
    }

    public void deleteOnExit() {
    }

    public boolean mkdir() {
        return false;
    }

    public boolean mkdirs() {
        return false;
    }

    public boolean renameTo(File dest) {
        return false;
    }

    public boolean setLastModified(long time) {
        return false;
    }

    public boolean setReadOnly() {
        return false;
    }

    public String[] list() {
        return null;
    }

    public File[] listFiles() {
        return null;
    }

    public boolean createNewFile() throws IOException {
        throw new IOException("File system not available");
    }

    public int compareTo(File other) {
        return path.compareTo(other.path);
    }

    public boolean equals(Object obj) {
        return obj instanceof File && ((File) obj).path.equals(path);
    }

    public int hashCode() {
        return path.hashCode() ^ 1234321;
    }
}
