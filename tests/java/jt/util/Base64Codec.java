package jt.util;

import java.util.Base64;

/**
 * Base64 encodes with the standard or URL-safe alphabet, with or without padding, and decodes
 * padded or unpadded text; the MIME decoder skips characters outside the alphabet; the other
 * decoders refuse them and refuse broken endings with IllegalArgumentException.
 */
public class Base64Codec {
    static byte[] bytes(String s) {
        byte[] out = new byte[s.length()];
        for (int n = 0; n < out.length; n++) {
            out[n] = (byte) s.charAt(n);
        }
        return out;
    }

    static String text(byte[] b) {
        StringBuffer out = new StringBuffer();
        for (int n = 0; n < b.length; n++) {
            out.append((char) (b[n] & 0xff));
        }
        return out.toString();
    }

    public static void main(String[] args) {
        String[] inputs = {"", "f", "fo", "foo", "foob", "fooba", "foobar"};
        for (int n = 0; n < inputs.length; n++) {
            byte[] in = bytes(inputs[n]);
            String padded = Base64.getEncoder().encodeToString(in);
            String bare = Base64.getEncoder().withoutPadding().encodeToString(in);
            System.out.println("[" + padded + "] [" + bare + "] [" + text(Base64.getDecoder().decode(padded)) + "] [" + text(Base64.getDecoder().decode(bare)) + "]");
        }
        // expect: [] [] [] []
        // expect: [Zg==] [Zg] [f] [f]
        // expect: [Zm8=] [Zm8] [fo] [fo]
        // expect: [Zm9v] [Zm9v] [foo] [foo]
        // expect: [Zm9vYg==] [Zm9vYg] [foob] [foob]
        // expect: [Zm9vYmE=] [Zm9vYmE] [fooba] [fooba]
        // expect: [Zm9vYmFy] [Zm9vYmFy] [foobar] [foobar]
        byte[] high = {(byte) 0xfb, (byte) 0xff, (byte) 0xbf, 0, 1};
        System.out.println(Base64.getEncoder().encodeToString(high) + " " + Base64.getUrlEncoder().encodeToString(high) + " " + Base64.getMimeEncoder().encodeToString(high)); // expect: +/+/AAE= -_-_AAE= +/+/AAE=
        System.out.println(text(Base64.getEncoder().encode(bytes("hi!")))); // expect: aGkh
        byte[] back = Base64.getUrlDecoder().decode("-_-_AAE=");
        System.out.println(back.length + " " + back[0] + " " + back[1] + " " + back[2] + " " + back[4]); // expect: 5 -5 -1 -65 1
        System.out.println(text(Base64.getDecoder().decode(bytes("aGVsbG8=")))); // expect: hello
        System.out.println(text(Base64.getMimeDecoder().decode("aGVs\r\nbG8gd29y\r\nbGQ=\r\n")) + " " + text(Base64.getMimeDecoder().decode("a*G?V-s"))); // expect: hello world hel

        String[] bad = {"ab$c", "-_-_", "QUJD=", "QQ=x", "Q", "QUJDR", "QQ==QQ==", "QQ=="};
        for (int n = 0; n < bad.length; n++) {
            try {
                System.out.println(bad[n] + " decoded " + Base64.getDecoder().decode(bad[n]).length);
            } catch (IllegalArgumentException e) {
                System.out.println(bad[n] + " " + e.getClass().getName());
            }
        }
        // expect: ab$c java.lang.IllegalArgumentException
        // expect: -_-_ java.lang.IllegalArgumentException
        // expect: QUJD= java.lang.IllegalArgumentException
        // expect: QQ=x java.lang.IllegalArgumentException
        // expect: Q java.lang.IllegalArgumentException
        // expect: QUJDR java.lang.IllegalArgumentException
        // expect: QQ==QQ== java.lang.IllegalArgumentException
        // expect: QQ== decoded 1
        try {
            Base64.getUrlDecoder().decode("ab+c");
        } catch (IllegalArgumentException e) {
            System.out.println("url decoder on + " + e.getClass().getName()); // expect: url decoder on + java.lang.IllegalArgumentException
        }
    }
}
