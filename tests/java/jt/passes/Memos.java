package jt.passes;

/**
 * Static methods that build a String from small ints and their class's static fields give
 * the same text as long as those fields do, and follow every change of an element, a field,
 * an array replaced, a table made on first use, and their arguments.
 */
public class Memos {
    static int[] table = { 3, 1, 4, 1, 5, 9, 2, 6 };
    static int bias;
    private static int[] fixed = { 7, 8, 9 };
    static short[] lazy;
    static boolean flag;

    static String label(int a, int b) {
        char[] c = new char[3];
        c[0] = (char) ('a' + table[a & 7] + bias);
        c[1] = (char) ('a' + table[b & 7]);
        c[2] = (char) ('0' + fixed[(a & 7) % 3]);
        return new String(c);
    }

    static void makeLazy() {
        if (lazy != null) {
            return;
        }
        lazy = new short[] { 1, 2, 3 };
    }

    static String fromLazy(int i) {
        makeLazy();
        return new String(new char[] { (char) ('A' + lazy[i]) });
    }

    static String maybe(int i) {
        if (i < 0) {
            throw new IllegalArgumentException();
        }
        if (flag) {
            return null;
        }
        return new String(new char[] { (char) ('p' + i) });
    }

    static String pair(char c, byte b) {
        return new String(new char[] { c, (char) ('0' + b) });
    }

    public static void main(String[] args) {
        System.out.println(label(1, 2) + " " + label(1, 2) + " " + label(2, 1)); // expect: be8 be8 eb9
        table[1] = 5;
        System.out.println(label(1, 2) + " " + label(2, 1)); // expect: fe8 ef9
        bias = 2;
        System.out.println(label(1, 2)); // expect: he8
        table = new int[] { 0, 0, 0, 0, 0, 0, 0, 0 };
        System.out.println(label(1, 2) + " " + label(-1, 3)); // expect: ca8 ca8
        System.out.println(label(-1, 3).equals(label(7, 3))); // expect: true

        System.out.println(fromLazy(0) + fromLazy(0) + fromLazy(2)); // expect: BBD
        lazy[2] = 10;
        System.out.println(fromLazy(2)); // expect: K
        lazy = null;
        System.out.println(fromLazy(1) + fromLazy(1)); // expect: CC

        System.out.println(maybe(1) + " " + maybe(1)); // expect: q q
        flag = true;
        System.out.println(maybe(1) + " " + maybe(2)); // expect: null null
        flag = false;
        System.out.println(maybe(2)); // expect: r
        try {
            maybe(-1);
        } catch (IllegalArgumentException e) {
            System.out.println(e.getClass().getName()); // expect: java.lang.IllegalArgumentException
        }
        System.out.println(pair('x', (byte) 3) + pair('y', (byte) 4) + pair('x', (byte) 3)); // expect: x3y4x3

        StringBuffer all = new StringBuffer();
        for (int i = 0; i < 40; i++) {
            if (i == 20) table[3] = 1;
            all.append(label(i, i + 1).charAt(0));
        }
        System.out.println(all.toString()); // expect: cccccccccccccccccccccccccccdcccccccdcccc
    }
}
