package jt.io;

import java.io.BufferedReader;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.Reader;

/** InputStreamReader decoding UTF-8 and Latin-1, BufferedReader lines, skips and closing. */
public class Readers {
    static String decode(int[] bytes, String charset) throws IOException {
        byte[] b = new byte[bytes.length];
        for (int i = 0; i < b.length; i++) {
            b[i] = (byte) bytes[i];
        }
        InputStream in = new ByteArrayInputStream(b);
        Reader r = charset == null ? new InputStreamReader(in) : new InputStreamReader(in, charset);
        StringBuffer s = new StringBuffer();
        for (int c = r.read(); c != -1; c = r.read()) {
            s.append(Integer.toHexString(c)).append(' ');
        }
        return s.append("end").toString();
    }

    static String decode(int[] bytes) throws IOException {
        return decode(bytes, "UTF-8");
    }

    /** A stream that hands out one byte per read call and reports nothing available. */
    static class Trickle extends InputStream {
        private final byte[] data;
        private int at;

        Trickle(String s) {
            data = s.getBytes();
        }

        public int read() {
            return at < data.length ? data[at++] & 0xff : -1;
        }

        public int read(byte[] b, int off, int len) {
            if (len == 0) {
                return 0;
            }
            int c = read();
            if (c < 0) {
                return -1;
            }
            b[off] = (byte) c;
            return 1;
        }
    }

    static String lines(BufferedReader r) throws IOException {
        StringBuffer s = new StringBuffer();
        for (String line = r.readLine(); line != null; line = r.readLine()) {
            s.append('[').append(line).append(']');
        }
        return s.toString();
    }

    public static void main(String[] args) throws IOException {
        System.out.println(decode(new int[] { 0x41, 0xc3, 0xa9 })); // expect: 41 e9 end
        System.out.println(decode(new int[] { 0xe2, 0x82, 0xac, 0xf0, 0x9f, 0x98, 0x80 })); // expect: 20ac d83d de00 end
        // A byte that breaks a sequence is not part of it: it is decoded next.
        System.out.println(decode(new int[] { 0xc3, 0x41 })); // expect: fffd 41 end
        System.out.println(decode(new int[] { 0xe2, 0x82, 0x41, 0x42 })); // expect: fffd 41 42 end
        System.out.println(decode(new int[] { 0xf0, 0x9f, 0xc3, 0xa9 })); // expect: fffd e9 end
        System.out.println(decode(new int[] { 0xe2, 0x82 })); // expect: fffd end
        System.out.println(decode(new int[] { 0x80, 0x41, 0xff, 0xbf })); // expect: fffd 41 fffd fffd end
        System.out.println(decode(new int[] { 0x41, 0xe9, 0xff }, "ISO-8859-1")); // expect: 41 e9 ff end
        System.out.println(decode(new int[] { 0xc3, 0xa9 }, "utf-8")); // expect: e9 end
        System.out.println(decode(new int[] { 0x61, 0x0a }, null)); // expect: 61 a end

        char[] buf = new char[8];
        Reader r = new InputStreamReader(new ByteArrayInputStream("ab\u00e9\ud83d\ude00cdefgh".getBytes("UTF-8")),
                "UTF-8");
        int n = r.read(buf, 1, 6);
        System.out.println(n + " " + new String(buf, 1, n).equals("ab\u00e9\ud83d\ude00c")); // expect: 6 true
        System.out.println(r.read(buf, 0, 0) + " " + r.ready() + " " + r.skip(2) + " " + (char) r.read()); // expect: 0 true 2 f
        System.out.println(r.read(buf) + " " + r.read(buf) + " " + r.read()); // expect: 2 -1 -1
        r.close();
        r.close();
        try {
            r.read();
        } catch (IOException e) {
            System.out.println(e.getMessage()); // expect: Stream closed
        }
        try {
            r.skip(-1);
        } catch (IllegalArgumentException e) {
            System.out.println(e.getMessage()); // expect: skip value is negative
        }
        try {
            r.mark(1);
        } catch (IOException e) {
            System.out.println(r.markSupported() + " " + e.getMessage()); // expect: false mark() not supported
        }

        BufferedReader br = new BufferedReader(new InputStreamReader(new ByteArrayInputStream(
                "one\ntwo\r\nthree\rfour\r\r\nfive".getBytes())));
        System.out.println(lines(br)); // expect: [one][two][three][four][][five]
        // With a 4-char buffer the '\n' of "\r\n" arrives in the next fill and is still skipped.
        br = new BufferedReader(new InputStreamReader(new Trickle("abc\r\ndef\r\n\r\nghij\n")), 4);
        System.out.println(lines(br)); // expect: [abc][def][][ghij]
        br = new BufferedReader(new InputStreamReader(new Trickle("x\r\ny\rz")), 2);
        System.out.println(br.readLine() + " " + (char) br.read() + " " + br.readLine() + " " + (char) br.read() + " " + br.read()); // expect: x y  z -1
        br = new BufferedReader(new InputStreamReader(new ByteArrayInputStream("0123456789\r\nabc".getBytes())), 3);
        System.out.println(br.skip(4) + " " + (char) br.read() + " " + br.readLine() + " " + br.skip(100) + " " + br.skip(0)); // expect: 4 4 56789 3 0
        br = new BufferedReader(new InputStreamReader(new Trickle("q\r\nrst")), 8);
        System.out.println(br.readLine() + " " + br.read(buf, 0, 8) + " " + buf[0]); // expect: q 1 r
        try {
            br.skip(-2);
        } catch (IllegalArgumentException e) {
            System.out.println(e.getMessage()); // expect: skip value is negative
        }
        try {
            new BufferedReader(br, 0);
        } catch (IllegalArgumentException e) {
            System.out.println(e.getMessage()); // expect: Buffer size <= 0
        }
        br.close();
        try {
            br.readLine();
        } catch (IOException e) {
            System.out.println(e.getMessage()); // expect: Stream closed
        }
    }
}
