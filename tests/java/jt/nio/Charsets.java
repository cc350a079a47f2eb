package jt.nio;

import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.charset.UnsupportedCharsetException;

/** The charsets the library knows, by their names and aliases, and texts coded with them. */
public class Charsets {
    public static void main(String[] args) throws Exception {
        System.out.println(Charset.forName("utf8") + " " + Charset.forName("UTF-8").name() + " " + (Charset.forName("utf-8").equals(StandardCharsets.UTF_8))); // expect: UTF-8 UTF-8 true
        System.out.println(Charset.forName("latin1") + " " + Charset.forName("ISO8859_1") + " " + Charset.forName("ascii") + " " + Charset.forName("US-ASCII").displayName()); // expect: ISO-8859-1 ISO-8859-1 US-ASCII US-ASCII
        System.out.println(Charset.defaultCharset() + " " + Charset.isSupported("UTF-8") + " " + Charset.isSupported("no-such-charset")); // expect: UTF-8 true false
        System.out.println(StandardCharsets.ISO_8859_1.hashCode() == "ISO-8859-1".hashCode()); // expect: true
        try {
            Charset.forName("no-such-charset");
        } catch (UnsupportedCharsetException e) {
            System.out.println(e.getClass().getName() + " " + e.getCharsetName()); // expect: java.nio.charset.UnsupportedCharsetException no-such-charset
        }
        try {
            Charset.forName(null);
        } catch (IllegalArgumentException e) {
            System.out.println(e.getClass().getName()); // expect: java.lang.IllegalArgumentException
        }
        byte[] utf8 = "\u00e9\u4e2d".getBytes(StandardCharsets.UTF_8);
        byte[] latin = "\u00e9".getBytes(StandardCharsets.ISO_8859_1);
        System.out.println(utf8.length + " " + latin.length + " " + (latin[0] & 0xFF)); // expect: 5 1 233
        System.out.println(new String(utf8, StandardCharsets.UTF_8).equals("\u00e9\u4e2d") + " " + new String(latin, Charset.forName("latin1")).charAt(0)); // expect: true é
    }
}
