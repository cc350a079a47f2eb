package jt.arith;

/** Shift counts use only their low 5 (int) or 6 (long) bits; >> keeps the sign, >>> does not. */
public class Shifts {
    static int[] counts = { 0, 1, 31, 32, 33, -1, 63, 64 };

    public static void main(String[] args) {
        for (int i = 0; i < counts.length; i++) {
            int s = counts[i];
            System.out.println(s + ": " + (1 << s) + " " + (Integer.MIN_VALUE >> s) + " " + (-1 >>> s));
        }
        // expect: 0: 1 -2147483648 -1
        // expect: 1: 2 -1073741824 2147483647
        // expect: 31: -2147483648 -1 1
        // expect: 32: 1 -2147483648 -1
        // expect: 33: 2 -1073741824 2147483647
        // expect: -1: -2147483648 -1 1
        // expect: 63: -2147483648 -1 1
        // expect: 64: 1 -2147483648 -1
        for (int i = 0; i < counts.length; i++) {
            int s = counts[i];
            System.out.println(s + ": " + (1L << s) + " " + (Long.MIN_VALUE >> s) + " " + (-1L >>> s));
        }
        // expect: 0: 1 -9223372036854775808 -1
        // expect: 1: 2 -4611686018427387904 9223372036854775807
        // expect: 31: 2147483648 -4294967296 8589934591
        // expect: 32: 4294967296 -2147483648 4294967295
        // expect: 33: 8589934592 -1073741824 2147483647
        // expect: -1: -9223372036854775808 -1 1
        // expect: 63: -9223372036854775808 -1 1
        // expect: 64: 1 -9223372036854775808 -1
        int minusEight = -8;
        System.out.println(minusEight >> 1); // expect: -4
        System.out.println(minusEight >>> 1); // expect: 2147483644
        System.out.println(minusEight << 29); // expect: 0
        long count = 65;
        System.out.println(3L << count); // expect: 6
        System.out.println(0x80L << 56); // expect: -9223372036854775808
        System.out.println((-1L >>> 32) >> 31); // expect: 1
    }
}
