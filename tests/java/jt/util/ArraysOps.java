package jt.util;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Random;

/**
 * Arrays sorts (objects stably, equal elements keeping their order), fills, copies, compares,
 * hashes and prints arrays, checking ranges as Java SE does; Collections sorts, reverses and
 * swaps lists.
 */
public class ArraysOps {
    /** Ordered by key only, so sorting shows whether equal keys keep their order. */
    static class Item implements Comparable {
        final int key;
        final String tag;

        Item(int key, String tag) {
            this.key = key;
            this.tag = tag;
        }

        public int compareTo(Object o) {
            int other = ((Item) o).key;
            return key < other ? -1 : key == other ? 0 : 1;
        }

        public String toString() {
            return key + tag;
        }
    }

    static String name(Throwable t) {
        return t.getClass().getName();
    }

    static boolean sorted(int[] a) {
        for (int n = 1; n < a.length; n++) {
            if (a[n - 1] > a[n]) {
                return false;
            }
        }
        return true;
    }

    public static void main(String[] args) {
        int[] small = {5, -3, 9, 0, 9, -3, 2};
        Arrays.sort(small);
        System.out.println(Arrays.toString(small)); // expect: [-3, -3, 0, 2, 5, 9, 9]
        Random r = new Random(7);
        int[] big = new int[1000];
        long sum = 0;
        for (int n = 0; n < big.length; n++) {
            big[n] = r.nextInt(200) - 100;
            sum += big[n];
        }
        Arrays.sort(big);
        long after = 0;
        for (int n = 0; n < big.length; n++) {
            after += big[n];
        }
        System.out.println(sorted(big) + " " + (sum == after) + " " + big[0] + " " + big[999]); // expect: true true -100 99
        int[] part = {9, 8, 7, 6, 5, 4, 3, 2, 1};
        Arrays.sort(part, 2, 6);
        System.out.println(Arrays.toString(part)); // expect: [9, 8, 4, 5, 6, 7, 3, 2, 1]
        long[] longs = {3L, -1L, Long.MAX_VALUE, Long.MIN_VALUE, 0L};
        Arrays.sort(longs);
        System.out.println(longs[0] + " " + longs[1] + " " + longs[2] + " " + longs[3] + " " + longs[4]); // expect: -9223372036854775808 -1 0 3 9223372036854775807
        byte[] bytes = {3, -128, 127, 0, -1};
        Arrays.sort(bytes);
        System.out.println(Arrays.toString(bytes)); // expect: [-128, -1, 0, 3, 127]

        Item[] items = new Item[40];
        for (int n = 0; n < items.length; n++) {
            items[n] = new Item(n * 7 % 5, String.valueOf((char) ('a' + n % 26)));
        }
        Arrays.sort(items);
        StringBuffer text = new StringBuffer();
        for (int n = 0; n < items.length; n++) {
            text.append(items[n]).append(' ');
        }
        System.out.println(text.toString().trim()); // expect: 0a 0f 0k 0p 0u 0z 0e 0j 1d 1i 1n 1s 1x 1c 1h 1m 2b 2g 2l 2q 2v 2a 2f 2k 3e 3j 3o 3t 3y 3d 3i 3n 4c 4h 4m 4r 4w 4b 4g 4l
        Object[] words = {"pear", "fig", "apple", "kiwi", "date"};
        Arrays.sort(words, 1, 4);
        System.out.println(Arrays.asList(words)); // expect: [pear, apple, fig, kiwi, date]
        Arrays.sort(words);
        System.out.println(Arrays.asList(words)); // expect: [apple, date, fig, kiwi, pear]
        try {
            Arrays.sort(new Object[] {new Object(), new Object()});
        } catch (RuntimeException e) {
            System.out.println("not comparable " + name(e)); // expect: not comparable java.lang.ClassCastException
        }

        int[] filled = new int[6];
        Arrays.fill(filled, 7);
        Arrays.fill(filled, 1, 3, -2);
        char[] chars = new char[4];
        Arrays.fill(chars, 'z');
        Object[] objects = new Object[3];
        Arrays.fill(objects, 1, 3, "o");
        boolean[] flags = new boolean[2];
        Arrays.fill(flags, true);
        double[] doubles = new double[2];
        Arrays.fill(doubles, 1.5);
        System.out.println(Arrays.toString(filled) + " " + new String(chars) + " " + Arrays.asList(objects) + " " + flags[1] + " " + doubles[1]); // expect: [7, -2, -2, 7, 7, 7] zzzz [null, o, o] true 1.5

        int[] grown = Arrays.copyOf(small, 9);
        int[] shrunk = Arrays.copyOf(small, 2);
        int[] middle = Arrays.copyOfRange(small, 2, 10);
        String[] strings = (String[]) Arrays.copyOf(new String[] {"a", "b"}, 3);
        Object[] range = Arrays.copyOfRange(new Object[] {"x", "y", "z"}, 1, 2);
        System.out.println(Arrays.toString(grown) + " " + Arrays.toString(shrunk) + " " + Arrays.toString(middle)); // expect: [-3, -3, 0, 2, 5, 9, 9, 0, 0] [-3, -3] [0, 2, 5, 9, 9, 0, 0, 0]
        System.out.println(strings.length + " " + strings[2] + " " + strings.getClass().getName() + " " + range[0] + range.length); // expect: 3 null [Ljava.lang.String; y1
        byte[] b2 = Arrays.copyOf(new byte[] {1, 2}, 3);
        long[] l2 = Arrays.copyOfRange(new long[] {1, 2, 3}, 1, 3);
        System.out.println(Arrays.toString(b2) + " " + l2[0] + l2[1] + " " + Arrays.copyOf(new boolean[] {true}, 2)[1]); // expect: [1, 2, 0] 23 false

        System.out.println(Arrays.equals(new int[] {1, 2}, new int[] {1, 2}) + " " + Arrays.equals(new int[] {1}, new int[] {2})); // expect: true false
        System.out.println(Arrays.equals((int[]) null, (int[]) null) + " " + Arrays.equals(new byte[0], (byte[]) null) + " " + Arrays.equals(new Object[] {null, "a"}, new Object[] {null, "a"})); // expect: true false true
        System.out.println(Arrays.equals(new char[] {'a'}, new char[] {'a'}) + " " + Arrays.equals(new long[] {1}, new long[] {1, 2})); // expect: true false
        System.out.println(Arrays.hashCode(new int[] {1, 2, 3}) + " " + Arrays.hashCode(new byte[] {-1, 0}) + " " + Arrays.hashCode(new Object[] {"a", null}) + " " + Arrays.hashCode((int[]) null)); // expect: 30817 930 3968 0
        System.out.println(Arrays.toString((int[]) null) + " " + Arrays.toString(new int[0]) + " " + Arrays.toString(new byte[] {-5})); // expect: null [] [-5]

        String[] checks = {"sort range", "fill low", "fill high", "copyOfRange reversed", "copyOfRange from", "copyOf negative"};
        for (int n = 0; n < checks.length; n++) {
            try {
                switch (n) {
                    case 0: Arrays.sort(new int[4], 3, 1); break;
                    case 1: Arrays.fill(new int[4], -1, 2, 0); break;
                    case 2: Arrays.fill(new Object[4], 0, 5, null); break;
                    case 3: Arrays.copyOfRange(new int[4], 3, 1); break;
                    case 4: Arrays.copyOfRange(new int[4], 5, 6); break;
                    default: Arrays.copyOf(new int[4], -1); break;
                }
                System.out.println(checks[n] + " returned");
            } catch (RuntimeException e) {
                System.out.println(checks[n] + " " + name(e));
            }
        }
        // expect: sort range java.lang.IllegalArgumentException
        // expect: fill low java.lang.ArrayIndexOutOfBoundsException
        // expect: fill high java.lang.ArrayIndexOutOfBoundsException
        // expect: copyOfRange reversed java.lang.IllegalArgumentException
        // expect: copyOfRange from java.lang.ArrayIndexOutOfBoundsException
        // expect: copyOf negative java.lang.NegativeArraySizeException

        List list = Arrays.asList(new Object[] {"c", "a", "b", "a"});
        ArrayList sortable = new ArrayList(list);
        Collections.sort(sortable);
        System.out.println(list + " " + sortable); // expect: [c, a, b, a] [a, a, b, c]
        Collections.reverse(sortable);
        System.out.println(sortable); // expect: [c, b, a, a]
        Collections.swap(sortable, 0, 3);
        System.out.println(sortable); // expect: [a, b, a, c]
        ArrayList more = new ArrayList();
        System.out.println(Collections.addAll(more, new Object[] {"x", "y"}) + " " + more + " " + Collections.emptyList().size()); // expect: true [x, y] 0
        ArrayList stable = new ArrayList();
        for (int n = 0; n < 20; n++) {
            stable.add(new Item(n % 3, String.valueOf((char) ('a' + n))));
        }
        Collections.sort(stable);
        System.out.println(stable); // expect: [0a, 0d, 0g, 0j, 0m, 0p, 0s, 1b, 1e, 1h, 1k, 1n, 1q, 1t, 2c, 2f, 2i, 2l, 2o, 2r]
    }
}
