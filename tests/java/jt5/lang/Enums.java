package jt5.lang;

import java.util.concurrent.TimeUnit;

/**
 * Enums made by the compiler: values in declaration order, valueOf through reflection,
 * constants with bodies, comparison, and switches over constants.
 */
public class Enums {
    enum Color { RED, GREEN, BLUE }

    enum Op {
        PLUS {
            int apply(int a, int b) {
                return a + b;
            }
        },
        TIMES {
            int apply(int a, int b) {
                return a * b;
            }
        };

        abstract int apply(int a, int b);
    }

    static String describe(Color c) {
        switch (c) {
            case RED:
                return "warm";
            case BLUE:
                return "cold";
            default:
                return "plain";
        }
    }

    public static void main(String[] args) {
        Color[] all = Color.values();
        System.out.println(all.length + " " + all[0] + " " + all[2].ordinal() + " " + (all != Color.values())); // expect: 3 RED 2 true
        System.out.println(Color.valueOf("GREEN") + " " + (Color.valueOf("BLUE") == Color.BLUE) + " " + Enum.valueOf(Color.class, "RED").name()); // expect: GREEN true RED
        try {
            Color.valueOf("PURPLE");
        } catch (IllegalArgumentException e) {
            System.out.println(e.getMessage()); // expect: No enum constant jt5.lang.Enums.Color.PURPLE
        }
        try {
            Color.valueOf(null);
        } catch (NullPointerException e) {
            System.out.println(e.getMessage()); // expect: Name is null
        }
        System.out.println(Color.RED.compareTo(Color.BLUE) + " " + Color.BLUE.compareTo(Color.RED) + " " + Color.GREEN.equals(Color.GREEN)); // expect: -2 2 true
        System.out.println(describe(Color.RED) + " " + describe(Color.GREEN) + " " + describe(Color.BLUE)); // expect: warm plain cold
        System.out.println(Op.PLUS.apply(2, 3) + " " + Op.TIMES.apply(2, 3) + " " + Op.valueOf("TIMES").getDeclaringClass().getName()); // expect: 5 6 jt5.lang.Enums$Op
        System.out.println((Op.PLUS.getClass() == Op.class) + " " + Op.values().length + " " + Enum.valueOf(Op.class, "PLUS").ordinal()); // expect: false 2 0
        System.out.println(TimeUnit.valueOf("MINUTES").toSeconds(2) + " " + Enum.valueOf(TimeUnit.class, "DAYS").ordinal()); // expect: 120 6
        switch (TimeUnit.SECONDS) {
            case SECONDS:
                System.out.println("seconds"); // expect: seconds
                break;
            default:
                System.out.println("other");
        }
    }
}
