package jt.io;

import java.io.File;
import java.io.FileInputStream;
import java.io.FileNotFoundException;
import java.io.FileOutputStream;
import java.io.FileWriter;
import java.io.IOException;

/** File path handling and the answers for files that do not exist; opening one fails. */
public class Files {
    static final String MISSING = "/kv-no-such-dir/save.dat";

    static String parts(File f) {
        return f.getPath() + " name=" + f.getName() + " parent=" + f.getParent() + " abs=" + f.isAbsolute();
    }

    public static void main(String[] args) throws IOException {
        System.out.println(File.separator + File.separatorChar + File.pathSeparator + File.pathSeparatorChar); // expect: //::
        System.out.println(parts(new File("a/b.txt"))); // expect: a/b.txt name=b.txt parent=a abs=false
        System.out.println(parts(new File("/x"))); // expect: /x name=x parent=/ abs=true
        System.out.println(parts(new File("x"))); // expect: x name=x parent=null abs=false
        System.out.println(parts(new File("/"))); // expect: / name= parent=null abs=true
        System.out.println(parts(new File("/usr/lib/game.jar"))); // expect: /usr/lib/game.jar name=game.jar parent=/usr/lib abs=true
        System.out.println(new File("a", "b") + " " + new File("a/", "b") + " " + new File((String) null, "b")
                + " " + new File((File) null, "c") + " " + new File(new File("/d"), "e")); // expect: a/b a/b b c /d/e
        File f = new File("/x/y");
        System.out.println(f.getParentFile() + " " + f.getParentFile().getParentFile() + " "
                + f.getParentFile().getParentFile().getParentFile()); // expect: /x / null
        System.out.println(f.getAbsolutePath() + " " + f.getAbsoluteFile().equals(f)); // expect: /x/y true
        File missing = new File(MISSING);
        System.out.println(missing.exists() + " " + missing.isFile() + " " + missing.isDirectory() + " "
                + missing.canRead() + " " + missing.length() + " " + missing.lastModified() + " "
                + missing.list() + " " + missing.listFiles() + " " + missing.delete()); // expect: false false false false 0 0 null null false
        System.out.println(new File("a").equals(new File("a")) + " " + new File("a").equals("a") + " "
                + new File("a").compareTo(new File("b")) + " " + (new File("q").hashCode() == ("q".hashCode() ^ 1234321))); // expect: true false -1 true
        try {
            new File((String) null);
        } catch (NullPointerException e) {
            System.out.println("npe path"); // expect: npe path
        }
        try {
            new File("a", null);
        } catch (NullPointerException e) {
            System.out.println("npe child"); // expect: npe child
        }
        try {
            new FileInputStream(MISSING);
        } catch (FileNotFoundException e) {
            System.out.println(e.getClass().getName()); // expect: java.io.FileNotFoundException
        }
        try {
            new FileInputStream(new File(MISSING));
        } catch (FileNotFoundException e) {
            System.out.println(e.getClass().getName()); // expect: java.io.FileNotFoundException
        }
        try {
            new FileOutputStream(MISSING, true);
        } catch (FileNotFoundException e) {
            System.out.println(e.getClass().getName()); // expect: java.io.FileNotFoundException
        }
        try {
            new FileWriter(new File(MISSING));
        } catch (IOException e) {
            System.out.println(e.getClass().getName()); // expect: java.io.FileNotFoundException
        }
        try {
            new FileInputStream((String) null);
        } catch (NullPointerException e) {
            System.out.println("npe stream"); // expect: npe stream
        }
    }
}
