package jt.num;

/** Double and Float text forms where the shortest digits are unambiguous, and Double/Float parsing at the edges. */
public class FloatText {
    static double zero = 0.0;
    static double third = 1.0 / 3;

    static String parse(String s) {
        try {
            return String.valueOf(Double.parseDouble(s));
        } catch (RuntimeException e) {
            return e.getClass().getName();
        }
    }

    static boolean roundTrips(double x) {
        return Double.parseDouble(Double.toString(x)) == x;
    }

    static boolean roundTrips(float x) {
        return Float.parseFloat(Float.toString(x)) == x;
    }

    public static void main(String[] args) {
        // Plain notation for 10^-3 <= |x| < 10^7, computerized notation outside; always a digit after the point.
        System.out.println(Double.toString(1.0) + " " + Double.toString(0.1) + " " + Double.toString(100.0) + " "
                + Double.toString(-2.5)); // expect: 1.0 0.1 100.0 -2.5
        System.out.println(Double.toString(9999999.0) + " " + Double.toString(1.0E7) + " " + Double.toString(-1.0E7)); // expect: 9999999.0 1.0E7 -1.0E7
        System.out.println(Double.toString(0.001) + " " + Double.toString(1.0E-4) + " " + Double.toString(-1.0E-5)); // expect: 0.001 1.0E-4 -1.0E-5
        System.out.println(Double.toString(123456.789) + " " + Double.toString(1.0E10) + " " + Double.toString(1.25E-10)); // expect: 123456.789 1.0E10 1.25E-10
        System.out.println(Double.toString(-zero) + " " + Double.toString(zero) + " " + Double.toString(zero / zero) + " "
                + Double.toString(1 / zero) + " " + Double.toString(-1 / zero)); // expect: -0.0 0.0 NaN Infinity -Infinity
        System.out.println(Double.toString(Double.MAX_VALUE) + " " + Double.toString(1.0E300) + " " + Double.toString(0.1 + 0.2)); // expect: 1.7976931348623157E308 1.0E300 0.30000000000000004
        System.out.println(Double.toString(third) + " " + Math.PI + " " + Math.E); // expect: 0.3333333333333333 3.141592653589793 2.718281828459045
        System.out.println(String.valueOf(1234567.5) + " " + new Double(-0.5) + " " + Double.valueOf(2.0E-7)); // expect: 1234567.5 -0.5 2.0E-7

        // A float's text holds its own shortest digits, not those of the widened double.
        System.out.println(Float.toString(1.0f) + " " + Float.toString(0.1f) + " " + Float.toString(0.3f) + " "
                + Float.toString(3.14159f)); // expect: 1.0 0.1 0.3 3.14159
        System.out.println(Float.toString(1.0E10f) + " " + Float.toString(16777216f) + " " + Float.toString(-1.5E-7f) + " "
                + Float.toString(1.0f / 3)); // expect: 1.0E10 1.6777216E7 -1.5E-7 0.33333334
        System.out.println(Float.toString(Float.MAX_VALUE) + " " + Float.toString(0.001f) + " " + new Float(-0.0f) + " "
                + Float.valueOf(1.0E7f)); // expect: 3.4028235E38 0.001 -0.0 1.0E7

        // Where JDK versions disagree on the digits, the text still reads back to the same value.
        System.out.println(roundTrips(2.0E-3) + " " + roundTrips(1.0E23) + " " + roundTrips(Double.MIN_VALUE) + " "
                + roundTrips(4.35) + " " + roundTrips(2.2250738585072014E-308)); // expect: true true true true true
        System.out.println(roundTrips(Float.MIN_VALUE) + " " + roundTrips(1.17549435E-38f) + " " + roundTrips(8.41E21f) + " "
                + roundTrips(2.0E-3f)); // expect: true true true true

        // Parsing: blanks around, a point with digits on one side only, exponents with signs and a type suffix.
        System.out.println(parse(" 12 ") + " " + parse("\t-1.5\n") + " " + parse(".5") + " " + parse("5.") + " " + parse("-.5e1")); // expect: 12.0 -1.5 0.5 5.0 -5.0
        System.out.println(parse("1.5e3d") + " " + parse("2F") + " " + parse("+1E+2") + " " + parse("1e-2") + " " + parse("007.25")); // expect: 1500.0 2.0 100.0 0.01 7.25
        System.out.println(parse("NaN") + " " + parse("Infinity") + " " + parse("+Infinity") + " " + parse("-Infinity") + " " + parse("-0")); // expect: NaN Infinity Infinity -Infinity -0.0
        System.out.println(parse("1e400") + " " + parse("-1e400") + " " + parse("1e-400") + " " + parse("-1e-400")); // expect: Infinity -Infinity 0.0 -0.0
        System.out.println(parse("4.9e-324") + " " + (Double.parseDouble("2.4703282292062328e-324") == Double.MIN_VALUE) + " "
                + (Double.parseDouble("2.4703282292062327e-324") == 0.0)); // expect: 4.9E-324 true true
        System.out.println(Double.parseDouble("0.1") == 0.1); // expect: true
        System.out.println(Double.doubleToLongBits(Double.parseDouble("9007199254740993"))); // expect: 4845873199050653696
        System.out.println(Double.doubleToLongBits(Double.parseDouble("123456789012345678901234567890"))); // expect: 5042042089369253694

        System.out.println(parse("")); // expect: java.lang.NumberFormatException
        System.out.println(parse("   ")); // expect: java.lang.NumberFormatException
        System.out.println(parse(".")); // expect: java.lang.NumberFormatException
        System.out.println(parse("e5")); // expect: java.lang.NumberFormatException
        System.out.println(parse("1e")); // expect: java.lang.NumberFormatException
        System.out.println(parse("1e+")); // expect: java.lang.NumberFormatException
        System.out.println(parse("--1")); // expect: java.lang.NumberFormatException
        System.out.println(parse("1.5.5")); // expect: java.lang.NumberFormatException
        System.out.println(parse("1,5")); // expect: java.lang.NumberFormatException
        System.out.println(parse("nan")); // expect: java.lang.NumberFormatException
        System.out.println(parse("infinity")); // expect: java.lang.NumberFormatException
        System.out.println(parse("1_000")); // expect: java.lang.NumberFormatException
        System.out.println(parse(null)); // expect: java.lang.NullPointerException

        System.out.println(Float.parseFloat("0.1") == 0.1f); // expect: true
        System.out.println(Float.parseFloat("3.4028235E38") == Float.MAX_VALUE); // expect: true
        System.out.println(Float.parseFloat("1e39") + " " + Float.parseFloat("-1e-50") + " " + Float.parseFloat(" 2.5f ") + " "
                + Float.valueOf("-Infinity")); // expect: Infinity -0.0 2.5 -Infinity
        System.out.println(new Float("1.5").floatValue() + new Double("0.25").doubleValue()); // expect: 1.75
    }
}
