package jt.arith;

/** int arithmetic wraps modulo 2^32 and division truncates toward zero; MIN_VALUE / -1 does not trap. */
public class IntArith {
    // Non-final fields, so the compiler cannot fold the expressions below.
    static int max = Integer.MAX_VALUE;
    static int min = Integer.MIN_VALUE;
    static int minusOne = -1;

    public static void main(String[] args) {
        System.out.println(max + 1); // expect: -2147483648
        System.out.println(min - 1); // expect: 2147483647
        System.out.println(max * 2); // expect: -2
        System.out.println(min * minusOne); // expect: -2147483648
        System.out.println(-min); // expect: -2147483648
        System.out.println(min / minusOne); // expect: -2147483648
        System.out.println(min % minusOne); // expect: 0
        System.out.println(max / minusOne); // expect: -2147483647
        int big = 46341;
        System.out.println(big * big); // expect: -2147479015
        int sixteen = 65536;
        System.out.println(sixteen * sixteen); // expect: 0

        int seven = 7;
        int two = 2;
        System.out.println((-seven) / two); // expect: -3
        System.out.println((-seven) % two); // expect: -1
        System.out.println(seven % -two); // expect: 1
        System.out.println((-seven) % -two); // expect: -1
        System.out.println(seven / -two); // expect: -3

        int i = max;
        i++;
        System.out.println(i); // expect: -2147483648
        i--;
        System.out.println(i); // expect: 2147483647
        int j = 5;
        j += 1000; // wide iinc
        System.out.println(j); // expect: 1005
        j -= 30000;
        System.out.println(j); // expect: -28995
        j = -128;
        j += -128;
        System.out.println(j); // expect: -256

        System.out.println(~seven); // expect: -8
        System.out.println(min ^ max); // expect: -1
        System.out.println(min | seven); // expect: -2147483641
        System.out.println(max & -two); // expect: 2147483646
        System.out.println(0 - min); // expect: -2147483648
    }
}
