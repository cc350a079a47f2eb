package jt.passes;

/**
 * Array creations and reference stores once they run in their quickened forms: arrays of every
 * kind made by the thousand start at zero whatever their reused memory held, a negative length
 * throws at the creation, and a store that the element class refuses throws
 * ArrayStoreException among stores that it takes (null, the same class, anything into Object[]).
 */
public class QuickArrays {
    static class Shape {
        int id;
    }

    static class Circle extends Shape {
    }

    static String kinds(int n) {
        boolean[] z = new boolean[n];
        byte[] b = new byte[n];
        char[] c = new char[n];
        short[] s = new short[n];
        int[] i = new int[n];
        long[] j = new long[n];
        float[] f = new float[n];
        double[] d = new double[n];
        Object[] o = new Object[n];
        String[][] nested = new String[n][];
        long sum = 0;
        for (int k = 0; k < n; k++) {
            sum += (z[k] ? 1 : 0) + b[k] + c[k] + s[k] + i[k] + j[k] + (long) f[k] + (long) d[k] + (o[k] == null ? 0 : 1)
                    + (nested[k] == null ? 0 : 1);
            z[k] = true;
            b[k] = -1;
            c[k] = 0xFFFF;
            s[k] = -1;
            i[k] = -1;
            j[k] = -1L;
            f[k] = -1.5f;
            d[k] = -1.5;
            o[k] = z;
            nested[k] = new String[1];
        }
        return n + ":" + sum;
    }

    static String lengths(int[] sizes) {
        String out = "";
        for (int k = 0; k < sizes.length; k++) {
            try {
                int[] a = new int[sizes[k]];
                Shape[] s = new Shape[sizes[k]];
                out += a.length + s.length + " ";
            } catch (NegativeArraySizeException e) {
                out += "neg ";
            }
        }
        return out.trim();
    }

    static String stores(Object[] into, Object[] values) {
        String out = "";
        for (int k = 0; k < values.length; k++) {
            try {
                into[k % into.length] = values[k];
                out += "ok ";
            } catch (ArrayStoreException e) {
                out += "ase ";
            }
        }
        return out.trim();
    }

    public static void main(String[] args) {
        String seen = "";
        for (int round = 0; round < 2000; round++) {
            String r = kinds(round % 70);
            if (round >= 1990) seen += r + " ";
        }
        System.out.println(seen.trim()); // expect: 30:0 31:0 32:0 33:0 34:0 35:0 36:0 37:0 38:0 39:0

        int[] sizes = { 2, 0, -1, 5, -7, 1 };
        for (int round = 0; round < 100; round++) lengths(sizes);
        System.out.println(lengths(sizes)); // expect: 4 0 neg 10 neg 2

        Shape[] shapes = new Shape[3];
        Circle[] circles = new Circle[2];
        Object[] objects = new Object[4];
        Object[] values = { new Shape(), null, new Circle(), "text", new int[1] };
        for (int round = 0; round < 100; round++) {
            stores(shapes, values);
            stores(circles, values);
            stores(objects, values);
        }
        System.out.println(stores(shapes, values)); // expect: ok ok ok ase ase
        System.out.println(stores(circles, values)); // expect: ase ok ok ase ase
        System.out.println(stores(objects, values)); // expect: ok ok ok ok ok
        System.out.println((objects[0] == values[4]) + " " + (shapes[2] == values[2])); // expect: true true
    }
}
