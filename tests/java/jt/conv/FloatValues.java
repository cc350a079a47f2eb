package jt.conv;

/** Special float and double values, float precision kept in float arithmetic, f2d / d2f. */
public class FloatValues {
    static float zeroF = 0.0f;
    static double zero = 0.0;
    static float oneAndHalfF = 1.5f;
    static double tenth = 0.1;
    static float tenthF = 0.1f;
    static float twoPow24F = 16777216f;
    static double twoPow53 = 9007199254740992.0;

    public static void main(String[] args) {
        System.out.println(oneAndHalfF); // expect: 1.5
        System.out.println(0.25); // expect: 0.25
        System.out.println(-zero); // expect: -0.0
        System.out.println(-zeroF); // expect: -0.0
        System.out.println(zero - zero); // expect: 0.0
        System.out.println(-zero + zero); // expect: 0.0
        double nan = zero / zero;
        System.out.println(nan == nan); // expect: false
        System.out.println(nan != nan); // expect: true
        System.out.println(zero == -zero); // expect: true
        System.out.println(Float.floatToIntBits(-zeroF)); // expect: -2147483648
        System.out.println(Double.doubleToLongBits(-zero)); // expect: -9223372036854775808
        System.out.println(Double.doubleToLongBits(nan)); // expect: 9221120237041090560
        System.out.println(Float.floatToIntBits(zeroF / zeroF)); // expect: 2143289344
        System.out.println(Float.isNaN(Float.intBitsToFloat(0x7f800001))); // expect: true
        System.out.println(Double.longBitsToDouble(0x3FF8000000000000L)); // expect: 1.5

        System.out.println(5.5f % 2); // expect: 1.5
        System.out.println(-5.5 % 2); // expect: -1.5
        System.out.println(5.5 % -2); // expect: 1.5
        System.out.println((1.0 / zero) % 2); // expect: NaN
        System.out.println(5.0 % (1.0 / zero)); // expect: 5.0
        System.out.println(Float.MAX_VALUE * 2); // expect: Infinity
        float tiny = Float.MIN_VALUE;
        System.out.println(tiny / 2); // expect: 0.0
        System.out.println(-tiny / 2); // expect: -0.0

        // Each float operation rounds to float; keeping a double intermediate would give 16777218.
        float one = 1.0f;
        System.out.println((int) (twoPow24F + one + one)); // expect: 16777216
        System.out.println((long) (twoPow53 + 1.0 + 1.0)); // expect: 9007199254740992
        System.out.println(Double.doubleToLongBits(tenth + 0.2)); // expect: 4599075939470750516
        System.out.println(Float.floatToIntBits(tenthF)); // expect: 1036831949
        System.out.println(Double.doubleToLongBits(tenthF)); // expect: 4591870180174331904
        System.out.println((float) (tenth * 1e39)); // expect: 1.0E38
        System.out.println((float) (tenth * 1e40)); // expect: Infinity
        System.out.println((float) (tenth * 1e-49)); // expect: 0.0
        System.out.println((float) (-tenth * 1e-49)); // expect: -0.0
        System.out.println((float) nan); // expect: NaN
        System.out.println((double) oneAndHalfF); // expect: 1.5

        // The decimal form switches to computerized notation outside [10^-3, 10^7).
        System.out.println(1e10); // expect: 1.0E10
        System.out.println(1e7); // expect: 1.0E7
        System.out.println(1234567.0); // expect: 1234567.0
        System.out.println(0.001); // expect: 0.001
        System.out.println(1e-4f); // expect: 1.0E-4
        System.out.println(100.0f); // expect: 100.0
    }
}
