package jt.passes;

/**
 * The short runs a loop is made of, each with locals only: a[i] of every element kind, a.length,
 * a local with a constant, a local as the right operand, and two locals compared; with the
 * failures (null, bounds) thrown by the element load itself and the edge values of each kind.
 */
public class Quickened {
    static int elements(int[] ints, byte[] bytes, char[] chars, short[] shorts, boolean[] flags, Object[] refs) {
        int sum = 0;
        for (int i = 0; i < ints.length; i++) {
            sum += ints[i];
            sum ^= bytes[i];
            sum += chars[i];
            sum -= shorts[i];
            if (flags[i]) sum++;
            if (refs[i] != null) sum += refs[i].hashCode() & 1;
        }
        return sum;
    }

    static String constants(int x) {
        int a = x + 5;
        int b = x - 1;
        int c = x * 100;
        int d = x & 7;
        int e = x | 64;
        int f = x ^ -1;
        int g = x << 33;
        int h = x >> 35;
        int k = x >>> 31;
        int m = x + -128;
        return a + " " + b + " " + c + " " + d + " " + e + " " + f + " " + g + " " + h + " " + k + " " + m;
    }

    static String rightOperands(int top, int x) {
        int r1 = top; r1 += x;
        int r2 = top; r2 -= x;
        int r3 = top; r3 *= x;
        int r4 = top; r4 &= x;
        int r5 = top; r5 |= x;
        int r6 = top; r6 ^= x;
        int r7 = top; r7 <<= x;
        int r8 = top; r8 >>= x;
        int r9 = top; r9 >>>= x;
        return r1 + " " + r2 + " " + r3 + " " + r4 + " " + r5 + " " + r6 + " " + r7 + " " + r8 + " " + r9;
    }

    static String compare(int x, int y) {
        StringBuffer s = new StringBuffer();
        if (x == y) s.append("eq ");
        if (x != y) s.append("ne ");
        if (x < y) s.append("lt ");
        if (x >= y) s.append("ge ");
        if (x > y) s.append("gt ");
        if (x <= y) s.append("le");
        return s.toString().trim();
    }

    static String element(int[] a, int i) {
        try {
            int v = a[i];
            return "v" + v;
        } catch (NullPointerException e) {
            return "npe";
        } catch (ArrayIndexOutOfBoundsException e) {
            return "aioobe";
        }
    }

    static String length(Object[] a) {
        try {
            int n = a.length;
            return "n" + n;
        } catch (NullPointerException e) {
            return "npe";
        }
    }

    public static void main(String[] args) {
        int[] ints = { Integer.MAX_VALUE, -1, 3 };
        byte[] bytes = { -128, 127, -1 };
        char[] chars = { 0xFFFF, 'a', 0 };
        short[] shorts = { -32768, 32767, -1 };
        boolean[] flags = { true, false, true };
        Object[] refs = { null, "x", new Object() };
        int sum = 0;
        for (int round = 0; round < 3000; round++) sum += elements(ints, bytes, chars, shorts, flags, refs) & 0xFF;
        System.out.println(elements(ints, bytes, chars, shorts, flags, refs) - (refs[2].hashCode() & 1) + " " + (sum > 0)); // expect: 2147418011 true

        System.out.println(constants(13)); // expect: 18 12 1300 5 77 -14 26 1 0 -115
        System.out.println(constants(-13)); // expect: -8 -14 -1300 3 -13 12 -26 -2 1 -141
        System.out.println(constants(Integer.MAX_VALUE)); // expect: -2147483644 2147483646 -100 7 2147483647 -2147483648 -2 268435455 0 2147483519
        System.out.println(rightOperands(-100, 3)); // expect: -97 -103 -300 0 -97 -97 -800 -13 536870899
        System.out.println(rightOperands(5, 33)); // expect: 38 -28 165 1 37 36 10 2 2
        System.out.println(compare(1, 2) + " | " + compare(2, 2) + " | " + compare(3, 2)); // expect: ne lt le | eq ge le | ne ge gt
        System.out.println(compare(Integer.MIN_VALUE, Integer.MAX_VALUE)); // expect: ne lt le

        int[] a = { 10, 20 };
        String seen = "";
        for (int i = -1; i <= 2; i++) seen += element(a, i) + ",";
        System.out.println(seen + element(null, 0)); // expect: aioobe,v10,v20,aioobe,npe
        System.out.println(length(refs) + " " + length(new Object[0]) + " " + length(null)); // expect: n3 n0 npe

        // A loop long enough to be paused by the scheduler inside its runs.
        int[] big = new int[1000];
        for (int i = 0; i < big.length; i++) big[i] = i * 7 % 1000;
        long total = 0;
        for (int pass = 0; pass < 200; pass++) {
            for (int i = 0; i + 1 < big.length; i++) {
                if (big[i] > big[i + 1]) { int t = big[i]; big[i] = big[i + 1]; big[i + 1] = t; }
                total += big[i];
            }
        }
        System.out.println(big[0] + " " + big[999] + " " + total); // expect: 0 999 99700200
    }
}
