package jt.arith;

/** long arithmetic wraps modulo 2^64, carries cross the 32-bit halves, int results widen by sign. */
public class LongArith {
    static long max = Long.MAX_VALUE;
    static long min = Long.MIN_VALUE;
    static long minusOne = -1L;
    static int intMax = Integer.MAX_VALUE;

    public static void main(String[] args) {
        System.out.println(max + 1); // expect: -9223372036854775808
        System.out.println(min - 1); // expect: 9223372036854775807
        System.out.println(max * max); // expect: 1
        System.out.println(min * minusOne); // expect: -9223372036854775808
        System.out.println(-min); // expect: -9223372036854775808
        System.out.println(min / minusOne); // expect: -9223372036854775808
        System.out.println(min % minusOne); // expect: 0
        long low = 0xFFFFFFFFL;
        System.out.println(low + 1); // expect: 4294967296
        System.out.println((low + 1) * (low + 1)); // expect: 0
        System.out.println(0x12345678L * 0x9ABCDEF0L); // expect: 792891155752493184
        System.out.println((low + 1) - 1); // expect: 4294967295
        System.out.println(-low); // expect: -4294967295

        long seven = 7;
        System.out.println((-seven) / 2); // expect: -3
        System.out.println((-seven) % 2); // expect: -1
        System.out.println(seven % -2); // expect: 1
        System.out.println(max / 10); // expect: 922337203685477580
        System.out.println(min % 10); // expect: -8

        System.out.println((long) (intMax * 2)); // expect: -2
        System.out.println((long) intMax * 2); // expect: 4294967294
        System.out.println((long) Integer.MIN_VALUE); // expect: -2147483648
        long wide = 0x123456789L;
        System.out.println((int) wide); // expect: 591751049
        System.out.println((int) low); // expect: -1
        System.out.println((int) min); // expect: 0

        System.out.println(~seven); // expect: -8
        System.out.println(min ^ max); // expect: -1
        System.out.println(low << 16 | 0xABCDL); // expect: 281474976689101
        System.out.println(max & 0xFF00000000L); // expect: 1095216660480
    }
}
