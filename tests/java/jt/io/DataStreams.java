package jt.io;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;

/** DataOutputStream and DataInputStream: big-endian values, modified UTF-8, end of stream, readLine. */
public class DataStreams {
    static String hex(byte[] b) {
        StringBuffer s = new StringBuffer();
        for (int i = 0; i < b.length; i++) {
            if (i > 0) {
                s.append(' ');
            }
            String h = Integer.toHexString(b[i] & 0xff).toUpperCase();
            s.append(h.length() < 2 ? "0" + h : h);
        }
        return s.toString();
    }

    static DataInputStream in(byte[] b) {
        return new DataInputStream(new ByteArrayInputStream(b));
    }

    static byte[] utf(String s) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        DataOutputStream out = new DataOutputStream(bytes);
        out.writeUTF(s);
        if (out.size() != bytes.size()) {
            System.out.println("size mismatch");
        }
        return bytes.toByteArray();
    }

    /** readUTF of the bytes: the text as code units, or the exception's class. */
    static String readBack(byte[] b) {
        try {
            String s = in(b).readUTF();
            StringBuffer units = new StringBuffer();
            for (int i = 0; i < s.length(); i++) {
                units.append(Integer.toHexString(s.charAt(i))).append(i + 1 < s.length() ? "," : "");
            }
            return "[" + units + "]";
        } catch (IOException e) {
            return e.getClass().getName();
        }
    }

    public static void main(String[] args) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        DataOutputStream out = new DataOutputStream(bytes);
        out.writeBoolean(true);
        out.writeByte(-2);
        out.writeShort(0x1234);
        out.writeChar(0xfffe);
        out.writeInt(0x89abcdef);
        out.writeLong(0x0102030405060708L);
        out.writeFloat(1.5f);
        out.writeDouble(-2.0);
        out.writeChars("A\u00e9");
        out.write(7);
        out.write(new byte[] { 9, 8, 7, 6 }, 1, 2);
        System.out.println(out.size()); // expect: 37
        System.out.println(hex(bytes.toByteArray()));
        // expect: 01 FE 12 34 FF FE 89 AB CD EF 01 02 03 04 05 06 07 08 3F C0 00 00 C0 00 00 00 00 00 00 00 00 41 00 E9 07 08 07

        DataInputStream in = in(bytes.toByteArray());
        System.out.println(in.readBoolean() + " " + in.readByte() + " " + in.readShort()); // expect: true -2 4660
        System.out.println((int) in.readChar() + " " + Integer.toHexString(in.readInt())); // expect: 65534 89abcdef
        System.out.println(Long.toHexString(in.readLong()) + " " + in.readFloat() + " " + in.readDouble()); // expect: 102030405060708 1.5 -2.0
        System.out.println(in.readChar() + " " + (int) in.readChar()); // expect: A 233
        System.out.println(in.available() + " " + in.readUnsignedByte() + " " + in.skipBytes(5) + " " + in.read()); // expect: 3 7 2 -1
        try {
            in.readInt();
        } catch (IOException e) {
            System.out.println(e.getClass().getName()); // expect: java.io.EOFException
        }
        in = in(new byte[] { (byte) 0xff, (byte) 0x80, 0, 1, 2 });
        System.out.println(in.readUnsignedShort() + " " + in.readShort()); // expect: 65408 1
        try {
            in.readFully(new byte[2]);
        } catch (IOException e) {
            System.out.println(e.getClass().getName()); // expect: java.io.EOFException
        }
        byte[] buf = new byte[4];
        in = in(new byte[] { 1, 2, 3, 4, 5 });
        in.readFully(buf, 1, 3);
        System.out.println(hex(buf) + " " + in.read(buf) + " " + in.read(buf)); // expect: 00 01 02 03 2 -1

        // Modified UTF-8: U+0000 takes two bytes, a supplementary char is two three-byte surrogates.
        System.out.println(hex(utf("Az"))); // expect: 00 02 41 7A
        System.out.println(hex(utf("\u0000\u00e9\u07ff\u0800\u20ac"))); // expect: 00 0C C0 80 C3 A9 DF BF E0 A0 80 E2 82 AC
        System.out.println(hex(utf("\ud83d\ude00"))); // expect: 00 06 ED A0 BD ED B8 80
        System.out.println(hex(utf(""))); // expect: 00 00
        System.out.println(readBack(utf("\u0000\u00e9\u07ff\u0800\u20ac\ud83d\ude00x"))); // expect: [0,e9,7ff,800,20ac,d83d,de00,78]
        System.out.println(readBack(new byte[] { 0, 2, (byte) 0xc3 })); // expect: java.io.EOFException
        System.out.println(readBack(new byte[] { 0, 1, (byte) 0xc3 })); // expect: java.io.UTFDataFormatException
        System.out.println(readBack(new byte[] { 0, 2, (byte) 0xc3, 0x41 })); // expect: java.io.UTFDataFormatException
        System.out.println(readBack(new byte[] { 0, 3, (byte) 0xe2, (byte) 0x82, 0x41 })); // expect: java.io.UTFDataFormatException
        System.out.println(readBack(new byte[] { 0, 1, (byte) 0x80 })); // expect: java.io.UTFDataFormatException
        System.out.println(readBack(new byte[] { 0, 4, (byte) 0xf0, (byte) 0x9f, (byte) 0x98, (byte) 0x80 })); // expect: java.io.UTFDataFormatException

        StringBuffer big = new StringBuffer();
        for (int i = 0; i < 21845; i++) {
            big.append('\u20ac');
        }
        System.out.println(utf(big.toString()).length); // expect: 65537
        big.append('x');
        bytes = new ByteArrayOutputStream();
        out = new DataOutputStream(bytes);
        try {
            out.writeUTF(big.toString());
        } catch (IOException e) {
            System.out.println(e.getClass().getName() + " " + out.size() + " " + bytes.size()); // expect: java.io.UTFDataFormatException 0 0
        }
        System.out.println(DataInputStream.readUTF(in(utf("static"))));  // expect: static

        in = in(new byte[] { 'a', '\n', 'b', '\r', 'c', '\r', '\n', '\n', 'd', '\r' });
        System.out.println(in.readLine() + "|" + in.readLine() + "|" + in.readLine() + "|" + in.readLine() + "|"
                + in.readLine() + "|" + in.readLine()); // expect: a|b|c||d|null
        in = in(new byte[] { 'x', '\r', 7, 8 });
        System.out.println(in.readLine() + " " + in.available() + " " + in.read() + " " + in.readByte()); // expect: x 2 7 8
    }
}
