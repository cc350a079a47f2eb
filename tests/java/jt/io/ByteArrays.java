package jt.io;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;

/** ByteArrayOutputStream growth and text, ByteArrayInputStream ranges, marks and skips, InputStream defaults. */
public class ByteArrays {
    static class Counting extends InputStream {
        int left = 3;

        public int read() {
            return left-- > 0 ? 'a' + left : -1;
        }
    }

    public static void main(String[] args) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream(0);
        for (int i = 0; i < 100; i++) {
            out.write('0' + i % 10);
        }
        out.write(new byte[] { 'x', 'y', 'z' }, 1, 2);
        System.out.println(out.size() + " " + out.toString().substring(95)); // expect: 102 56789yz
        out.reset();
        out.write(0xc3);
        out.write(0xa9);
        out.write(0x141);
        byte[] copy = out.toByteArray();
        copy[0] = 0;
        System.out.println(out.size() + " " + (int) out.toString().charAt(0) + " " + out.toString().charAt(1)); // expect: 3 233 A
        try {
            new ByteArrayOutputStream(-1);
        } catch (IllegalArgumentException e) {
            System.out.println(e.getMessage()); // expect: Negative initial size: -1
        }
        try {
            out.write(new byte[2], 1, 2);
        } catch (IndexOutOfBoundsException e) {
            System.out.println("bounds " + out.size()); // expect: bounds 3
        }

        byte[] data = { 10, 20, 30, 40, 50, 60 };
        ByteArrayInputStream in = new ByteArrayInputStream(data, 1, 3);
        System.out.println(in.available() + " " + in.read() + " " + in.markSupported()); // expect: 3 20 true
        in.mark(0);
        byte[] buf = new byte[5];
        System.out.println(in.read(buf, 0, 5) + " " + buf[0] + " " + buf[1] + " " + in.read(buf, 0, 5) + " " + in.read(buf, 0, 0)); // expect: 2 30 40 -1 -1
        in.reset();
        System.out.println(in.skip(10) + " " + in.skip(-1) + " " + in.read()); // expect: 2 0 -1
        in = new ByteArrayInputStream(data, 4, 10);
        System.out.println(in.available() + " " + in.read() + " " + in.read() + " " + in.read()); // expect: 2 50 60 -1
        in = new ByteArrayInputStream(data);
        in.skip(2);
        in.reset();
        System.out.println(in.read()); // expect: 10

        InputStream plain = new Counting();
        System.out.println(plain.markSupported() + " " + plain.available() + " " + plain.skip(1)); // expect: false 0 1
        System.out.println(plain.read(buf, 1, 4) + " " + (char) buf[1] + (char) buf[2] + " " + plain.read(buf)); // expect: 2 ba -1
        try {
            plain.reset();
        } catch (IOException e) {
            System.out.println(e.getMessage()); // expect: mark/reset not supported
        }
    }
}
