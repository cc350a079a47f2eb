package jt.fmt;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;

/** String.format and PrintStream.printf where our formatter and Java SE agree. */
public class Format {
    static String f(String format, Object a) {
        return String.format(format, new Object[] { a });
    }

    static String f(String format, Object a, Object b) {
        return String.format(format, new Object[] { a, b });
    }

    static Integer i(int v) {
        return new Integer(v);
    }

    static Double d(double v) {
        return new Double(v);
    }

    public static void main(String[] args) {
        System.out.println("[" + f("%5d", i(42)) + "][" + f("%-5d|", i(42)) + "][" + f("%05d", i(-42)) + "]"); // expect: [   42][42   |][-0042]
        System.out.println(f("%,d", i(1234567)) + " " + f("%,d", new Long(-1234567890123L)) + " " + f("%,d", i(999))); // expect: 1,234,567 -1,234,567,890,123 999
        System.out.println(f("%+d", i(0)) + " " + f("%+d", i(-5)) + " [" + f("% d", i(7)) + "] " + f("%+,08d", i(12345))); // expect: +0 -5 [ 7] +012,345
        System.out.println(f("%d", new Long(Long.MIN_VALUE)) + " " + f("%d", new Short((short) -3)) + " " + f("%d", new Byte((byte) 9))); // expect: -9223372036854775808 -3 9
        System.out.println(f("%x", i(-1)) + " " + f("%x", new Long(-1)) + " " + f("%X", i(0xbeef)) + " " + f("%08x", i(255))); // expect: ffffffff ffffffffffffffff BEEF 000000ff
        System.out.println(f("%x", new Byte((byte) -1)) + " " + f("%x", new Short((short) -2)) + " " + f("%o", i(8)) + " " + f("%o", i(-1))); // expect: ff fffe 10 37777777777
        System.out.println(f("%2$s %1$s", "a", "b") + " " + f("%s-%s", "a", "b") + " " + f("%1$s%1$s%s", "p", "q")); // expect: b a a-b ppp
        System.out.println(f("%b", "false") + " " + f("%b", null) + " " + f("%b", Boolean.FALSE) + " " + f("%c", i(65)) + f("%c", new Character('z'))); // expect: true false false Az
        System.out.println(f("%S", "abc") + " " + f("%.2s", "abcdef") + " [" + f("%6.3s", "abcdef") + "] [" + f("%-4s", "ab") + "] " + f("%s", null)); // expect: ABC ab [   abc] [ab  ] null
        System.out.println(f("100%% %d%n", i(1)) + "[" + f("%5%", null) + "] [" + f("%-3%", null) + "]"); // expect: 100% 1
        // expect: [    %] [%  ]

        System.out.println(f("%.0f", d(0.5)) + " " + f("%.0f", d(1.5)) + " " + f("%f", d(3.14159)) + " " + f("%.3f", d(-2.0))); // expect: 1 2 3.141590 -2.000
        System.out.println(f("%,.2f", d(1234567.891)) + " " + f("%010.3f", d(-3.14159)) + " " + f("%+.1f", d(2.25)) + " " + f("%08.2f", d(3.5))); // expect: 1,234,567.89 -00003.142 +2.3 00003.50
        System.out.println(f("%.3f", d(1e-10)) + " " + f("%.1f", d(0.05)) + " " + f("%.2f", new Float(0.5f))); // expect: 0.000 0.1 0.50
        System.out.println(f("%f", d(Double.NaN)) + " " + f("%f", d(Double.POSITIVE_INFINITY)) + " " + f("%,f", d(Double.NEGATIVE_INFINITY)) + " " + f("%f", null)); // expect: NaN Infinity -Infinity null
        // Past the range of a long the digits are still exact.
        System.out.println(f("%f", d(1e20)) + " " + f("%.1f", d(-1e22)) + " " + f("%,.0f", d(1e21))); // expect: 100000000000000000000.000000 -10000000000000000000000.0 1,000,000,000,000,000,000,000
        System.out.println(f("%.20f", d(0.5)) + " " + f("%.25f", d(0.125)) + " " + f("%.19f", d(-1.5))); // expect: 0.50000000000000000000 0.1250000000000000000000000 -1.5000000000000000000
        System.out.println(f("%.2f", d(1.23456789e18))); // expect: 1234567890000000000.00

        try {
            String.format("%s", new Object[0]);
        } catch (IllegalArgumentException e) {
            System.out.println(e.getMessage()); // expect: Format specifier '%s'
        }
        try {
            String.format("%s %s", new Object[] { "only" });
        } catch (IllegalArgumentException e) {
            System.out.println(e.getMessage()); // expect: Format specifier '%s'
        }

        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        PrintStream ps = new PrintStream(bytes);
        PrintStream same = ps.printf("%d+%d", new Object[] { i(1), i(2) }).format("=%s", new Object[] { "3" });
        System.out.println(bytes.toString() + " " + (same == ps)); // expect: 1+2=3 true
    }
}
