package jt.math;

/** Math: abs/min/max at the edges, floor/ceil/rint/round with halves, and exact results of sqrt, pow and the others. */
public class MathFunctions {
    static double zero = 0.0;
    static double nan = zero / zero;
    static double inf = 1 / zero;
    static float nanF = (float) nan;

    public static void main(String[] args) {
        // abs of the most negative value overflows back to itself; abs of -0.0 is 0.0.
        System.out.println(Math.abs(Integer.MIN_VALUE) + " " + Math.abs(Long.MIN_VALUE) + " " + Math.abs(-7) + " " + Math.abs(-7L)); // expect: -2147483648 -9223372036854775808 7 7
        System.out.println(Math.abs(-zero) + " " + Math.abs(-0.0f) + " " + Math.abs(-5.5f) + " " + Math.abs(-inf) + " " + Math.abs(nan)); // expect: 0.0 0.0 5.5 Infinity NaN
        System.out.println(Math.min(Integer.MIN_VALUE, Integer.MAX_VALUE) + " " + Math.max(Integer.MIN_VALUE, -1) + " "
                + Math.min(Long.MIN_VALUE, 0L) + " " + Math.max(Long.MAX_VALUE, Long.MIN_VALUE)); // expect: -2147483648 -1 -9223372036854775808 9223372036854775807
        System.out.println(Math.min(1.5, -2.5) + " " + Math.max(1.5f, -2.5f) + " " + Math.max(-inf, -1.0E300) + " " + Math.min(inf, 3.0)); // expect: -2.5 1.5 -1.0E300 3.0
        // A NaN on either side wins.
        System.out.println(Math.max(nan, 1.0) + " " + Math.max(1.0, nan) + " " + Math.min(nan, 1.0) + " " + Math.min(1.0, nan) + " "
                + Math.max(nanF, 1.0f) + " " + Math.min(1.0f, nanF)); // expect: NaN NaN NaN NaN NaN NaN

        System.out.println(Math.floor(2.5) + " " + Math.floor(-2.5) + " " + Math.ceil(2.5) + " " + Math.ceil(-2.5)); // expect: 2.0 -3.0 3.0 -2.0
        System.out.println(Math.floor(-0.5) + " " + Math.ceil(-0.5) + " " + Math.floor(-zero) + " " + Math.ceil(0.2)); // expect: -1.0 -0.0 -0.0 1.0
        System.out.println(Math.floor(1.0E300) + " " + Math.ceil(-inf) + " " + Math.floor(nan) + " " + Math.floor(3.0)); // expect: 1.0E300 -Infinity NaN 3.0
        System.out.println(Math.rint(2.5) + " " + Math.rint(3.5) + " " + Math.rint(-2.5) + " " + Math.rint(-0.4) + " " + Math.rint(2.6)); // expect: 2.0 4.0 -2.0 -0.0 3.0

        // round goes half up: -2.5 to -2, 2.5 to 3; NaN is 0 and the ends of the range saturate.
        System.out.println(Math.round(-2.5) + " " + Math.round(2.5) + " " + Math.round(-2.5f) + " " + Math.round(2.5f) + " "
                + Math.round(-0.5) + " " + Math.round(0.5f) + " " + Math.round(-2.6) + " " + Math.round(2.4f)); // expect: -2 3 -2 3 0 1 -3 2
        System.out.println(Math.round(nan) + " " + Math.round(nanF) + " " + Math.round(1.0E20) + " " + Math.round(-1.0E20)); // expect: 0 0 9223372036854775807 -9223372036854775808
        System.out.println(Math.round(1.0E10f) + " " + Math.round(Float.NEGATIVE_INFINITY) + " " + Math.round(-inf)); // expect: 2147483647 -2147483648 -9223372036854775808

        System.out.println(Math.sqrt(4.0) + " " + Math.sqrt(2.25) + " " + Math.sqrt(1.0E10) + " " + Math.sqrt(0.0625)); // expect: 2.0 1.5 100000.0 0.25
        System.out.println(Math.sqrt(-1.0) + " " + Math.sqrt(-zero) + " " + Math.sqrt(inf) + " " + Math.sqrt(nan)); // expect: NaN -0.0 Infinity NaN
        System.out.println(Math.pow(2, 10) + " " + Math.pow(2, -2) + " " + Math.pow(-2, 3) + " " + Math.pow(10, 3) + " " + Math.pow(9, 0.5)); // expect: 1024.0 0.25 -8.0 1000.0 3.0
        System.out.println(Math.pow(5, 0) + " " + Math.pow(nan, 0) + " " + Math.pow(0, -1) + " " + Math.pow(-zero, -1) + " "
                + Math.pow(-8, 1.0 / 3) + " " + Math.pow(2, 1024)); // expect: 1.0 1.0 Infinity -Infinity NaN Infinity

        System.out.println(Math.sin(0) + " " + Math.sin(-zero) + " " + Math.cos(0) + " " + Math.tan(0) + " " + Math.sin(inf)); // expect: 0.0 -0.0 1.0 0.0 NaN
        System.out.println(Math.exp(0) + " " + Math.log(1) + " " + Math.log(0) + " " + Math.log(-1) + " " + Math.exp(-inf)); // expect: 1.0 0.0 -Infinity NaN 0.0
        System.out.println(Math.atan(0) + " " + Math.asin(2) + " " + Math.acos(1) + " " + (Math.atan2(0.0, -1.0) == Math.PI) + " "
                + Math.atan2(-zero, 1.0)); // expect: 0.0 NaN 0.0 true -0.0
    }
}
