package jt.arith;

/** Integer division and remainder by zero throw ArithmeticException; floating point never does. */
public class DivisionByZero {
    static int zero = 0;
    static long zeroL = 0;
    static double zeroD = 0.0;
    static float zeroF = 0.0f;

    static int divide(int a, int b) {
        return a / b;
    }

    public static void main(String[] args) {
        try {
            divide(1, zero);
            System.out.println("no exception");
        } catch (ArithmeticException e) {
            System.out.println(e.getClass().getName()); // expect: java.lang.ArithmeticException
        }
        try {
            System.out.println(5 % zero);
        } catch (ArithmeticException e) {
            System.out.println("irem " + e.getClass().getName()); // expect: irem java.lang.ArithmeticException
        }
        try {
            System.out.println(5L / zeroL);
        } catch (ArithmeticException e) {
            System.out.println("ldiv " + e.getClass().getName()); // expect: ldiv java.lang.ArithmeticException
        }
        try {
            System.out.println(Long.MIN_VALUE % zeroL);
        } catch (ArithmeticException e) {
            System.out.println("lrem " + e.getClass().getName()); // expect: lrem java.lang.ArithmeticException
        }
        int kept = 7;
        try {
            kept = kept / zero;
        } catch (RuntimeException e) {
            System.out.println("kept " + kept); // expect: kept 7
        }
        System.out.println(1.0 / zeroD); // expect: Infinity
        System.out.println(-1.0 / zeroD); // expect: -Infinity
        System.out.println(zeroD / zeroD); // expect: NaN
        System.out.println(1.0f / zeroF); // expect: Infinity
        System.out.println(5.5 % zeroD); // expect: NaN
        System.out.println(5.5f % zeroF); // expect: NaN
        System.out.println(1.0 / -zeroD); // expect: -Infinity
    }
}
