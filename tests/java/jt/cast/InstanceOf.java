package jt.cast;

/** instanceof over classes, interfaces (also inherited ones), arrays and null. */
public class InstanceOf {
    interface Shape {
    }

    interface Round extends Shape {
    }

    static class Base implements Round {
    }

    static class Derived extends Base {
    }

    static class Other {
    }

    static String flags(boolean[] tests) {
        String s = "";
        for (int i = 0; i < tests.length; i++) {
            s += tests[i] ? "T" : "F";
        }
        return s;
    }

    public static void main(String[] args) {
        Object derived = new Derived();
        Object base = new Base();
        Object other = new Other();
        Object none = null;
        System.out.println(flags(new boolean[] { derived instanceof Derived, derived instanceof Base,
                derived instanceof Round, derived instanceof Shape, derived instanceof Object })); // expect: TTTTT
        System.out.println(flags(new boolean[] { base instanceof Derived, base instanceof Shape,
                other instanceof Shape, other instanceof Base })); // expect: FTFF
        System.out.println(flags(new boolean[] { none instanceof Object, none instanceof Shape,
                none instanceof Object[] })); // expect: FFF
        Object text = "s";
        System.out.println(flags(new boolean[] { text instanceof String, text instanceof Comparable,
                text instanceof CharSequence, text instanceof Runnable })); // expect: TTTF

        Object derivedArray = new Derived[1];
        System.out.println(flags(new boolean[] { derivedArray instanceof Derived[], derivedArray instanceof Base[],
                derivedArray instanceof Shape[], derivedArray instanceof Object[], derivedArray instanceof Object,
                derivedArray instanceof Cloneable, derivedArray instanceof java.io.Serializable,
                derivedArray instanceof Other[] })); // expect: TTTTTTTF
        Object shapes = new Shape[1];
        System.out.println(flags(new boolean[] { shapes instanceof Object[], shapes instanceof Base[],
                shapes instanceof Round[], new Object[1] instanceof Shape[] })); // expect: TFFF
        Object ints = new int[1];
        Object grid = new int[1][1];
        System.out.println(flags(new boolean[] { ints instanceof int[], ints instanceof Object,
                ints instanceof Object[], ints instanceof long[], grid instanceof Object[], grid instanceof int[][],
                grid instanceof Cloneable[], grid instanceof long[][] })); // expect: TTFFTTTF
        Object cube = new Base[1][1][1];
        System.out.println(flags(new boolean[] { cube instanceof Object[][], cube instanceof Shape[][][],
                cube instanceof Derived[][][], cube instanceof Object[][][][] })); // expect: TTFF
    }
}
