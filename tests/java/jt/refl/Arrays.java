package jt.refl;

import java.lang.reflect.Array;

/**
 * Arrays of a component class chosen at run time, their lengths, nested arrays, the
 * primitive classes, instances made from a class object, and the size checks.
 */
public class Arrays {
    static String name(Throwable t) {
        return t.getClass().getName();
    }

    public static class Made {
        static int made;

        public Made() {
            made++;
        }
    }

    public static void main(String[] args) throws Exception {
        int[] ints = (int[]) Array.newInstance(int.class, 3);
        System.out.println(ints.length + " " + ints[0] + " " + ints[2]); // expect: 3 0 0
        Object strings = Array.newInstance(String.class, 2);
        System.out.println(strings.getClass().getName() + " " + Array.getLength(strings)); // expect: [Ljava.lang.String; 2
        Object nested = Array.newInstance(String[].class, 4);
        System.out.println(nested.getClass().getName() + " " + ((Object[]) nested)[0]); // expect: [[Ljava.lang.String; null
        long[][] grid = (long[][]) Array.newInstance(long.class, new int[] {2, 3});
        System.out.println(grid.length + " " + grid[1].length + " " + grid[1][2]); // expect: 2 3 0
        System.out.println(Array.newInstance(boolean.class, 1).getClass().getName() + " " + Array.newInstance(double.class, 0).getClass().getName()); // expect: [Z [D
        System.out.println(Array.getLength(new int[5]) + " " + Array.getLength(new Object[0]) + " " + Array.getLength(new char[][] {new char[9]})); // expect: 5 0 1
        try {
            Array.getLength("no array");
        } catch (IllegalArgumentException e) {
            System.out.println(name(e)); // expect: java.lang.IllegalArgumentException
        }
        try {
            Array.newInstance(int.class, -1);
        } catch (NegativeArraySizeException e) {
            System.out.println(name(e)); // expect: java.lang.NegativeArraySizeException
        }
        try {
            Array.newInstance(null, 1);
        } catch (NullPointerException e) {
            System.out.println(name(e)); // expect: java.lang.NullPointerException
        }
        // Far beyond any heap: refused before anything is allocated.
        try {
            Array.newInstance(long.class, Integer.MAX_VALUE);
        } catch (OutOfMemoryError e) {
            System.out.println(name(e)); // expect: java.lang.OutOfMemoryError
        }
        try {
            Array.newInstance(int.class, new int[] {2, Integer.MAX_VALUE});
        } catch (OutOfMemoryError e) {
            System.out.println(name(e)); // expect: java.lang.OutOfMemoryError
        }

        System.out.println(int.class.getName() + " " + (Integer.TYPE == int.class) + " " + int.class.isPrimitive() + " " + long.class.isArray()); // expect: int true true false
        System.out.println(Character.TYPE + " " + Double.TYPE.getName() + " " + Boolean.TYPE.isArray()); // expect: char double false
        Class made = Class.forName("jt.refl.Arrays$Made");
        Object one = made.newInstance();
        made.newInstance();
        System.out.println(one.getClass().getName() + " " + Made.made); // expect: jt.refl.Arrays$Made 2
    }
}
