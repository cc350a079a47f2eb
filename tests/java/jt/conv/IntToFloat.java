package jt.conv;

/** i2f, l2f and l2d round to nearest even in one step; float and double results are compared by their bits. */
public class IntToFloat {
    static long twoPow24Plus1 = 16777217L;
    static long twoPow24Plus3 = 16777219L;
    // 2^53 + 2^29 + 1: rounding through double first would give 2^53, the exact rounding is 2^53 + 2^30.
    static long doubleRoundingTrap = 9007199791611905L;
    static long twoPow53Plus1 = 9007199254740993L;
    static int intMax = Integer.MAX_VALUE;
    static int intTwoPow24Plus1 = 16777217;

    public static void main(String[] args) {
        System.out.println((long) (float) twoPow24Plus1); // expect: 16777216
        System.out.println((long) (float) twoPow24Plus3); // expect: 16777220
        System.out.println((long) (float) -twoPow24Plus1); // expect: -16777216
        System.out.println((long) (float) doubleRoundingTrap); // expect: 9007200328482816
        System.out.println(Float.floatToIntBits((float) Long.MAX_VALUE)); // expect: 1593835520
        long max = Long.MAX_VALUE;
        System.out.println(Float.floatToIntBits((float) max)); // expect: 1593835520
        System.out.println(Double.doubleToLongBits((double) max)); // expect: 4890909195324358656
        System.out.println((long) (double) twoPow53Plus1); // expect: 9007199254740992
        System.out.println((long) (double) max); // expect: 9223372036854775807
        System.out.println((int) (float) intTwoPow24Plus1); // expect: 16777216
        System.out.println(Float.floatToIntBits((float) intMax)); // expect: 1325400064
        System.out.println((int) (float) intMax); // expect: 2147483647
        System.out.println((long) (double) intMax); // expect: 2147483647
        System.out.println((float) intTwoPow24Plus1 == (float) (intTwoPow24Plus1 - 1)); // expect: true
    }
}
