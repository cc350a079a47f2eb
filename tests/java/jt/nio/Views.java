package jt.nio;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.CharBuffer;
import java.nio.DoubleBuffer;
import java.nio.FloatBuffer;
import java.nio.IntBuffer;
import java.nio.LongBuffer;
import java.nio.ShortBuffer;

/** Typed views over a byte buffer share its bytes in the byte order it had when made. */
public class Views {
    static String hex(byte[] a) {
        StringBuffer out = new StringBuffer();
        for (int i = 0; i < a.length; i++) {
            int v = a[i] & 0xFF;
            out.append(v < 16 ? "0" : "").append(Integer.toHexString(v));
        }
        return out.toString();
    }

    public static void main(String[] args) {
        byte[] bytes = new byte[10];
        ByteBuffer b = ByteBuffer.wrap(bytes);
        b.position(3);
        IntBuffer ints = b.asIntBuffer();
        System.out.println(ints.capacity() + " " + ints.limit() + " " + ints.position() + " " + ints.order() + " " + ints.hasArray()); // expect: 1 1 0 BIG_ENDIAN false
        ints.put(0x11223344);
        System.out.println(hex(bytes)); // expect: 00000011223344000000
        b.position(0);
        b.order(ByteOrder.LITTLE_ENDIAN);
        ShortBuffer shorts = b.asShortBuffer();
        System.out.println(shorts.capacity() + " " + shorts.order() + " " + shorts.get(2)); // expect: 5 LITTLE_ENDIAN 13090
        shorts.put(0, (short) 0x0102);
        b.order(ByteOrder.BIG_ENDIAN);
        System.out.println(hex(bytes) + " " + shorts.order() + " " + b.getShort(0)); // expect: 02010011223344000000 LITTLE_ENDIAN 513

        ByteBuffer big = ByteBuffer.allocate(16);
        CharBuffer chars = big.asCharBuffer();
        chars.put('h').put('i');
        chars.flip();
        System.out.println(chars.remaining() + " " + chars.get() + chars.get() + " " + big.getChar(0)); // expect: 2 hi h
        LongBuffer longs = big.asLongBuffer();
        longs.put(1, -1L);
        System.out.println(big.getLong(8) + " " + longs.get(1) + " " + longs.capacity()); // expect: -1 -1 2
        FloatBuffer floats = big.asFloatBuffer();
        floats.put(new float[] {0.5f, 2f}, 0, 2);
        float[] back = new float[2];
        floats.flip();
        floats.get(back);
        System.out.println(back[0] + " " + back[1] + " " + big.getFloat(4)); // expect: 0.5 2.0 2.0
        DoubleBuffer doubles = big.asDoubleBuffer();
        doubles.put(new double[] {0.25, -8});
        System.out.println(big.getDouble(0) + " " + big.getDouble(8) + " " + doubles.remaining()); // expect: 0.25 -8.0 0

        int[] some = {1, 2, 3, 4};
        IntBuffer all = ByteBuffer.allocate(16).asIntBuffer();
        all.put(some);
        all.position(1);
        IntBuffer tail = all.slice();
        System.out.println(tail.capacity() + " " + tail.get(0) + " " + tail.get(2)); // expect: 3 2 4
        IntBuffer copy = all.duplicate();
        System.out.println(copy.position() + " " + copy.get()); // expect: 1 2
        try {
            tail.get(3);
        } catch (IndexOutOfBoundsException e) {
            System.out.println(e.getClass().getName()); // expect: java.lang.IndexOutOfBoundsException
        }
        try {
            tail.put(new int[4]);
        } catch (java.nio.BufferOverflowException e) {
            System.out.println(e.getClass().getName()); // expect: java.nio.BufferOverflowException
        }
    }
}
