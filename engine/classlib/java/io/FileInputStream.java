package java.io;

/** There is no file system: every constructor fails with the path as message. */
public class FileInputStream extends InputStream {
    public FileInputStream(String name) throws FileNotFoundException {
        if (name == null) {
            throw new NullPointerException();
        }
        throw new FileNotFoundException(name);
    }

    public FileInputStream(File file) throws FileNotFoundException {
        this(file.getPath());
    }

    public int read() throws IOException {
        return -1;
    }

    public void close() throws IOException {
    }
}
