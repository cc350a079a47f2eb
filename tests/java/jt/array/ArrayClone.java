package jt.array;

/** clone() of an array copies it shallowly into a new array of the same class. */
public class ArrayClone {
    public static void main(String[] args) {
        int[] ints = { 1, 2, 3 };
        int[] copy = (int[]) ints.clone();
        copy[0] = 99;
        System.out.println(ints[0] + " " + copy[0] + " " + copy.length); // expect: 1 99 3
        System.out.println((copy != ints) + " " + (copy.getClass() == ints.getClass())); // expect: true true
        long[] longs = { Long.MIN_VALUE, 5 };
        long[] longCopy = (long[]) longs.clone();
        System.out.println(longCopy[0] + " " + longCopy[1]); // expect: -9223372036854775808 5
        char[] chars = { 'o', 'k' };
        System.out.println(new String((char[]) chars.clone())); // expect: ok
        double[] doubles = { 0.5 };
        System.out.println(((double[]) doubles.clone())[0]); // expect: 0.5
        byte[] empty = new byte[0];
        byte[] emptyCopy = (byte[]) empty.clone();
        System.out.println(emptyCopy.length + " " + (emptyCopy != empty)); // expect: 0 true

        StringBuffer shared = new StringBuffer("a");
        Object[] objects = { shared, "b" };
        Object[] objectCopy = (Object[]) objects.clone();
        System.out.println((objectCopy[0] == shared) + " " + objectCopy.getClass().getName()); // expect: true [Ljava.lang.Object;
        String[] strings = { "x", "y" };
        Object stringCopy = strings.clone();
        System.out.println((stringCopy instanceof String[]) + " " + ((String[]) stringCopy)[1]); // expect: true y

        int[][] grid = { { 1, 2 }, { 3 } };
        int[][] gridCopy = (int[][]) grid.clone();
        gridCopy[0][0] = 42;
        gridCopy[1] = new int[] { 7 };
        System.out.println(grid[0][0] + " " + grid[1][0] + " " + gridCopy[1][0]); // expect: 42 3 7
    }
}
