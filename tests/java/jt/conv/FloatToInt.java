package jt.conv;

/** f2i, f2l, d2i and d2l truncate toward zero, saturate at the range ends and turn NaN into 0. */
public class FloatToInt {
    static float nanF = Float.NaN;
    static float infF = Float.POSITIVE_INFINITY;
    static float bigF = 1e20f;
    static float hugeF = 1e30f;
    static float tenBillionF = 1e10f;
    static float almostFour = 3.99f;
    static float minusHalf = -0.5f;
    static double nanD = Double.NaN;
    static double infD = Double.POSITIVE_INFINITY;
    static double tenBillion = 1e10;
    static double nearMax = 2147483647.9;
    static double nearMin = -2147483648.9;
    static double belowMax = 2147483646.5;
    static double big = 1e19;
    static double nearLongMin = -9.3e18;
    static double exactLong = 9.2e18;

    public static void main(String[] args) {
        System.out.println((int) nanF); // expect: 0
        System.out.println((int) infF); // expect: 2147483647
        System.out.println((int) -infF); // expect: -2147483648
        System.out.println((int) bigF); // expect: 2147483647
        System.out.println((int) -bigF); // expect: -2147483648
        System.out.println((int) almostFour); // expect: 3
        System.out.println((int) -almostFour); // expect: -3
        System.out.println((int) minusHalf); // expect: 0
        System.out.println((long) nanF); // expect: 0
        System.out.println((long) hugeF); // expect: 9223372036854775807
        System.out.println((long) -hugeF); // expect: -9223372036854775808
        System.out.println((long) tenBillionF); // expect: 10000000000
        System.out.println((long) -almostFour); // expect: -3

        System.out.println((int) nanD); // expect: 0
        System.out.println((int) infD); // expect: 2147483647
        System.out.println((int) -infD); // expect: -2147483648
        System.out.println((int) tenBillion); // expect: 2147483647
        System.out.println((int) -tenBillion); // expect: -2147483648
        System.out.println((int) nearMax); // expect: 2147483647
        System.out.println((int) nearMin); // expect: -2147483648
        System.out.println((int) belowMax); // expect: 2147483646
        System.out.println((long) nanD); // expect: 0
        System.out.println((long) infD); // expect: 9223372036854775807
        System.out.println((long) -infD); // expect: -9223372036854775808
        System.out.println((long) big); // expect: 9223372036854775807
        System.out.println((long) nearLongMin); // expect: -9223372036854775808
        System.out.println((long) exactLong); // expect: 9200000000000000000
        System.out.println((long) tenBillion); // expect: 10000000000

        // Narrowing through int: f2i first, then i2b / i2c / i2s.
        System.out.println((byte) bigF); // expect: -1
        System.out.println((int) (char) -almostFour); // expect: 65533
        System.out.println((short) nanD); // expect: 0
    }
}
