package jt.nio;

import java.nio.BufferOverflowException;
import java.nio.BufferUnderflowException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.InvalidMarkException;

/**
 * Byte buffers: the cursor operations, relative and absolute gets and puts of every type in
 * both byte orders, bulk transfers, slices, duplicates, compact, and comparison.
 */
public class Buffers {
    static String hex(ByteBuffer b) {
        StringBuffer out = new StringBuffer();
        byte[] a = b.array();
        for (int i = 0; i < a.length; i++) {
            int v = a[i] & 0xFF;
            out.append(v < 16 ? "0" : "").append(Integer.toHexString(v));
        }
        return out.toString();
    }

    static String state(ByteBuffer b) {
        return b.position() + "/" + b.limit() + "/" + b.capacity();
    }

    static String name(Throwable t) {
        return t.getClass().getName();
    }

    public static void main(String[] args) {
        ByteBuffer b = ByteBuffer.allocate(8);
        System.out.println(state(b) + " " + b.order() + " " + b.hasArray() + " " + b.isDirect() + " " + b.isReadOnly()); // expect: 0/8/8 BIG_ENDIAN true false false
        b.putInt(1);
        System.out.println(hex(b) + " " + state(b)); // expect: 0000000100000000 4/8/8
        b.clear();
        b.order(ByteOrder.LITTLE_ENDIAN).putInt(1);
        System.out.println(hex(b) + " " + b.order()); // expect: 0100000000000000 LITTLE_ENDIAN
        b.clear();
        b.putShort((short) -2).putChar('A');
        System.out.println(hex(b) + " " + b.getShort(0) + " " + b.getChar(2)); // expect: feff410000000000 -2 A
        b.order(ByteOrder.BIG_ENDIAN);
        System.out.println(b.getShort(0) + " " + (int) b.getChar(2) + " " + b.getInt(0)); // expect: -257 16640 -16826112
        b.clear();
        b.putLong(0x0102030405060708L);
        System.out.println(hex(b) + " " + b.order(ByteOrder.LITTLE_ENDIAN).getLong(0)); // expect: 0102030405060708 578437695752307201
        b.clear();
        b.order(ByteOrder.BIG_ENDIAN).putFloat(1.5f).putFloat(-2f);
        System.out.println(hex(b) + " " + b.getFloat(0) + " " + b.getFloat(4)); // expect: 3fc00000c0000000 1.5 -2.0
        b.putDouble(0, 0.5);
        System.out.println(hex(b) + " " + b.getDouble(0) + " " + b.order(ByteOrder.LITTLE_ENDIAN).getDouble(0)); // expect: 3fe0000000000000 0.5 2.8363E-319

        b = ByteBuffer.allocate(4);
        b.put((byte) 1).put((byte) 2);
        b.flip();
        System.out.println(state(b) + " " + b.get() + " " + b.remaining() + " " + b.hasRemaining()); // expect: 0/2/4 1 1 true
        b.get();
        try {
            b.get();
        } catch (BufferUnderflowException e) {
            System.out.println(name(e)); // expect: java.nio.BufferUnderflowException
        }
        b.clear();
        b.position(2).mark();
        b.position(3);
        b.reset();
        System.out.println(b.position()); // expect: 2
        b.rewind();
        try {
            b.reset();
        } catch (InvalidMarkException e) {
            System.out.println(name(e)); // expect: java.nio.InvalidMarkException
        }
        b.position(4);
        try {
            b.put((byte) 0);
        } catch (BufferOverflowException e) {
            System.out.println(name(e)); // expect: java.nio.BufferOverflowException
        }
        try {
            b.get(4);
        } catch (IndexOutOfBoundsException e) {
            System.out.println(name(e)); // expect: java.lang.IndexOutOfBoundsException
        }
        b.limit(2);
        try {
            b.getShort(1);
        } catch (IndexOutOfBoundsException e) {
            System.out.println(name(e)); // expect: java.lang.IndexOutOfBoundsException
        }
        System.out.println(state(b)); // expect: 2/2/4
        try {
            b.position(3);
        } catch (IllegalArgumentException e) {
            System.out.println(name(e)); // expect: java.lang.IllegalArgumentException
        }
        try {
            b.limit(5);
        } catch (IllegalArgumentException e) {
            System.out.println(name(e)); // expect: java.lang.IllegalArgumentException
        }
        try {
            ByteBuffer.allocate(-1);
        } catch (IllegalArgumentException e) {
            System.out.println(name(e)); // expect: java.lang.IllegalArgumentException
        }

        byte[] data = {10, 20, 30, 40, 50};
        ByteBuffer w = ByteBuffer.wrap(data, 1, 3);
        System.out.println(state(w) + " " + w.get() + " " + w.arrayOffset()); // expect: 1/4/5 20 0
        ByteBuffer s = w.slice();
        System.out.println(state(s) + " " + s.get(0) + " " + s.arrayOffset()); // expect: 0/2/2 30 2
        s.put(1, (byte) 99);
        System.out.println(data[3]); // expect: 99
        w.order(ByteOrder.LITTLE_ENDIAN);
        ByteBuffer d = w.duplicate();
        System.out.println(state(d) + " " + d.order() + " " + w.slice().order()); // expect: 2/4/5 BIG_ENDIAN BIG_ENDIAN
        byte[] out = new byte[2];
        w.get(out);
        System.out.println(out[0] + " " + out[1] + " " + w.remaining()); // expect: 30 99 0
        try {
            ByteBuffer.wrap(data).get(new byte[9]);
        } catch (BufferUnderflowException e) {
            System.out.println(name(e)); // expect: java.nio.BufferUnderflowException
        }
        try {
            ByteBuffer.wrap(data).get(out, 1, 2);
        } catch (IndexOutOfBoundsException e) {
            System.out.println(name(e)); // expect: java.lang.IndexOutOfBoundsException
        }
        ByteBuffer target = ByteBuffer.allocate(6);
        target.put(new byte[] {1, 2}).put(ByteBuffer.wrap(new byte[] {3, 4, 5}));
        System.out.println(hex(target) + " " + state(target)); // expect: 010203040500 5/6/6
        try {
            target.put(target);
        } catch (IllegalArgumentException e) {
            System.out.println(name(e)); // expect: java.lang.IllegalArgumentException
        }
        target.position(3);
        target.compact();
        System.out.println(hex(target) + " " + state(target)); // expect: 040500040500 3/6/6

        ByteBuffer x = ByteBuffer.wrap(new byte[] {1, 2, 3});
        ByteBuffer y = ByteBuffer.wrap(new byte[] {9, 1, 2, 3});
        y.get();
        System.out.println(x.equals(y) + " " + x.compareTo(y) + " " + (x.hashCode() == y.hashCode()) + " " + x.hashCode()); // expect: true 0 true 32737
        System.out.println(ByteBuffer.wrap(new byte[] {-1}).compareTo(ByteBuffer.wrap(new byte[] {1})) + " " + ByteBuffer.wrap(new byte[] {1}).compareTo(ByteBuffer.wrap(new byte[] {1, 0}))); // expect: -2 -1
        System.out.println(ByteBuffer.allocateDirect(3).capacity() + " " + ByteOrder.nativeOrder()); // expect: 3 LITTLE_ENDIAN
    }
}
