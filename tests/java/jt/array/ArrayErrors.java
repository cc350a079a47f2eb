package jt.array;

/**
 * Bad indexes throw ArrayIndexOutOfBoundsException before anything is stored, negative sizes
 * NegativeArraySizeException (also in inner dimensions), null arrays NullPointerException.
 */
public class ArrayErrors {
    static String trace = "";

    static int index(int i) {
        trace += "i";
        return i;
    }

    static int value(int v) {
        trace += "v";
        return v;
    }

    static void report(Throwable e) {
        System.out.println(e.getClass().getName());
    }

    public static void main(String[] args) {
        int[] ints = new int[3];
        try {
            ints[3] = 1;
        } catch (ArrayIndexOutOfBoundsException e) {
            report(e); // expect: java.lang.ArrayIndexOutOfBoundsException
        }
        try {
            System.out.println(ints[-1]);
        } catch (ArrayIndexOutOfBoundsException e) {
            report(e); // expect: java.lang.ArrayIndexOutOfBoundsException
        }
        try {
            ints[index(Integer.MIN_VALUE)] = value(9);
        } catch (IndexOutOfBoundsException e) {
            System.out.println(trace + " " + e.getClass().getName()); // expect: iv java.lang.ArrayIndexOutOfBoundsException
        }
        System.out.println(ints[0] + ints[1] + ints[2]); // expect: 0

        Object[] arrays = { new boolean[1], new byte[1], new char[1], new short[1], new long[1], new float[1],
                new double[1], new String[1] };
        String caught = "";
        for (int k = 0; k < arrays.length; k++) {
            try {
                Object a = arrays[k];
                if (a instanceof boolean[]) ((boolean[]) a)[1] = true;
                else if (a instanceof byte[]) System.out.println(((byte[]) a)[1]);
                else if (a instanceof char[]) ((char[]) a)[-1] = 'x';
                else if (a instanceof short[]) System.out.println(((short[]) a)[2]);
                else if (a instanceof long[]) ((long[]) a)[1] = 5L;
                else if (a instanceof float[]) System.out.println(((float[]) a)[1]);
                else if (a instanceof double[]) ((double[]) a)[100] = 1.0;
                else ((Object[]) a)[1] = "s";
            } catch (ArrayIndexOutOfBoundsException e) {
                caught += k;
            }
        }
        System.out.println(caught); // expect: 01234567

        int size = -1;
        try {
            System.out.println(new int[size].length);
        } catch (NegativeArraySizeException e) {
            report(e); // expect: java.lang.NegativeArraySizeException
        }
        try {
            System.out.println(new String[size].length);
        } catch (NegativeArraySizeException e) {
            report(e); // expect: java.lang.NegativeArraySizeException
        }
        try {
            System.out.println(new long[2][size].length);
        } catch (NegativeArraySizeException e) {
            report(e); // expect: java.lang.NegativeArraySizeException
        }
        try {
            System.out.println(new int[size][0].length);
        } catch (NegativeArraySizeException e) {
            report(e); // expect: java.lang.NegativeArraySizeException
        }
        System.out.println(new int[0][size + 1].length); // expect: 0

        int[] none = null;
        try {
            System.out.println(none.length);
        } catch (NullPointerException e) {
            report(e); // expect: java.lang.NullPointerException
        }
        try {
            none[0] = 1;
        } catch (NullPointerException e) {
            report(e); // expect: java.lang.NullPointerException
        }
        String[] noStrings = null;
        try {
            System.out.println(noStrings[0]);
        } catch (NullPointerException e) {
            report(e); // expect: java.lang.NullPointerException
        }
    }
}
