package javax.microedition.io.file;

import java.util.Enumeration;
import java.util.Vector;

/** The roots of the virtual file system never change, so listeners are accepted and never called. */
public class FileSystemRegistry {
    private FileSystemRegistry() {
    }

    public static Enumeration listRoots() {
        Vector<String> roots = new Vector<String>();
        roots.addElement("c/");
        roots.addElement("e/");
        return roots.elements();
    }

    public static boolean addFileSystemListener(FileSystemListener listener) {
        if (listener == null) {
            throw new NullPointerException();
        }
        return true;
    }

    public static boolean removeFileSystemListener(FileSystemListener listener) {
        if (listener == null) {
            throw new NullPointerException();
        }
        return true;
    }
}
