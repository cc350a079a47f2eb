package jt.io;

import java.io.BufferedWriter;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.OutputStreamWriter;
import java.io.PrintStream;
import java.io.PrintWriter;
import java.io.StringWriter;
import java.io.Writer;

/** OutputStreamWriter encoding, BufferedWriter, StringWriter, PrintWriter and PrintStream. */
public class Writers {
    static String hex(byte[] b) {
        StringBuffer s = new StringBuffer();
        for (int i = 0; i < b.length; i++) {
            String h = Integer.toHexString(b[i] & 0xff).toUpperCase();
            s.append(i > 0 ? " " : "").append(h.length() < 2 ? "0" + h : h);
        }
        return s.toString();
    }

    static String encode(String text, String charset) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        Writer w = charset == null ? new OutputStreamWriter(bytes) : new OutputStreamWriter(bytes, charset);
        w.write(text);
        w.close();
        return hex(bytes.toByteArray());
    }

    /** Refuses every write once closed, as a real stream would. */
    static class Closable extends OutputStream {
        boolean closed;
        StringBuffer seen = new StringBuffer();

        public void write(int b) throws IOException {
            if (closed) {
                throw new IOException("closed");
            }
            seen.append((char) b);
        }

        public void close() {
            closed = true;
        }
    }

    /** Counts the chars it is handed per call, to show where a BufferedWriter flushes. */
    static class Recording extends Writer {
        StringBuffer calls = new StringBuffer();

        public void write(char[] cbuf, int off, int len) {
            calls.append('<').append(new String(cbuf, off, len)).append('>');
        }

        public void flush() {
            calls.append('F');
        }

        public void close() {
            calls.append('C');
        }
    }

    public static void main(String[] args) throws IOException {
        System.out.println(encode("A\u00e9\u20ac\ud83d\ude00", "UTF-8")); // expect: 41 C3 A9 E2 82 AC F0 9F 98 80
        System.out.println(encode("az", null)); // expect: 61 7A
        System.out.println(encode("\ud800A", "UTF-8")); // expect: 3F 41
        System.out.println(encode("\ud800\ud800\udc00", "UTF-8")); // expect: 3F F0 90 80 80
        System.out.println(encode("x\ud800", "UTF-8")); // expect: 78 3F
        System.out.println(encode("A\u00e9\u20ac", "ISO-8859-1")); // expect: 41 E9 3F
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        OutputStreamWriter osw = new OutputStreamWriter(bytes);
        osw.write("abc".toCharArray(), 1, 2);
        osw.write("wxyz", 1, 2);
        osw.write(0x10041);
        osw.flush();
        System.out.println(hex(bytes.toByteArray())); // expect: 62 63 78 79 41
        osw.close();
        try {
            osw.write('x');
        } catch (IOException e) {
            System.out.println(e.getMessage()); // expect: Stream closed
        }

        Recording rec = new Recording();
        BufferedWriter bw = new BufferedWriter(rec, 4);
        bw.write("ab");
        bw.write('c');
        bw.newLine();
        bw.write("defgh".toCharArray(), 0, 5);
        bw.write("ijklmn", 1, 5);
        bw.flush();
        bw.write("z");
        bw.close();
        bw.close();
        System.out.println(rec.calls); // expect: <abc
        // expect: ><defgh><jklm><n>F<z>C
        try {
            bw.write('q');
        } catch (IOException e) {
            System.out.println(e.getMessage()); // expect: Stream closed
        }
        try {
            new BufferedWriter(rec, -1);
        } catch (IllegalArgumentException e) {
            System.out.println(e.getMessage()); // expect: Buffer size <= 0
        }

        StringWriter sw = new StringWriter(2);
        sw.write('a');
        sw.write("bcd", 1, 2);
        sw.write(new char[] { 'x', 'y', 'z' }, 2, 1);
        sw.append('!').append(null).append("?");
        sw.getBuffer().append('#');
        System.out.println(sw + " " + sw.toString().length()); // expect: acdz!null?# 11
        try {
            new StringWriter(-1);
        } catch (IllegalArgumentException e) {
            System.out.println(e.getMessage()); // expect: Negative buffer size
        }

        sw = new StringWriter();
        PrintWriter pw = new PrintWriter(sw);
        pw.print(true);
        pw.print('c');
        pw.print(12);
        pw.print(-3L);
        pw.print(1.5f);
        pw.print(0.25);
        pw.print(new char[] { 'h', 'i' });
        pw.print((String) null);
        pw.print((Object) null);
        pw.println();
        pw.println(false);
        pw.println("s");
        pw.append('x').append("yz").append(null);
        pw.write("", 0, 0);
        System.out.println(sw.toString().replace('\n', '/') + " " + pw.checkError()); // expect: truec12-31.50.25hinullnull/false/s/xyznull false
        pw.close();
        pw.print("lost");
        System.out.println(sw.toString().endsWith("xyznull") + " " + pw.checkError()); // expect: true true

        bytes = new ByteArrayOutputStream();
        pw = new PrintWriter(bytes, true);
        pw.print("e");
        pw.println(7);
        System.out.println(hex(bytes.toByteArray())); // expect: 65 37 0A

        bytes = new ByteArrayOutputStream();
        PrintStream ps = new PrintStream(bytes);
        ps.println("x");
        ps.print(3);
        ps.print('-');
        ps.print(2.5);
        ps.print(false);
        ps.print((Object) null);
        ps.println();
        ps.write(0x41);
        ps.write(new byte[] { 0x42, 0x43 }, 1, 1);
        System.out.println(hex(bytes.toByteArray()) + " " + ps.checkError()); // expect: 78 0A 33 2D 32 2E 35 66 61 6C 73 65 6E 75 6C 6C 0A 41 43 false
        Closable sink = new Closable();
        ps = new PrintStream(sink);
        ps.print("ok");
        ps.close();
        ps.println("after close");
        System.out.println(sink.seen + " " + ps.checkError()); // expect: ok true
        try {
            new PrintStream((OutputStream) null);
        } catch (NullPointerException e) {
            System.out.println("npe"); // expect: npe
        }
    }
}
