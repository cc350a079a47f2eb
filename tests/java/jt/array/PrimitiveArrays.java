package jt.array;

/** Arrays of every element type: default values, stores that narrow, loads that extend, lengths, initialisers. */
public class PrimitiveArrays {
    static int n = 3;

    public static void main(String[] args) {
        boolean[] z = new boolean[n];
        byte[] b = new byte[n];
        char[] c = new char[n];
        short[] s = new short[n];
        int[] i = new int[n];
        long[] l = new long[n];
        float[] f = new float[n];
        double[] d = new double[n];
        Object[] o = new Object[n];
        System.out.println(z[2] + " " + b[2] + " " + (int) c[2] + " " + s[2] + " " + i[2] + " " + l[2] + " " + f[2]
                + " " + d[2] + " " + o[2]); // expect: false 0 0 0 0 0 0.0 0.0 null
        System.out.println(z.length + b.length + c.length + s.length + i.length + l.length + f.length + d.length
                + o.length); // expect: 27

        int wide = 0x12345;
        z[0] = true;
        b[0] = (byte) wide;
        b[1] = (byte) 200;
        c[0] = (char) -1;
        c[1] = (char) wide;
        s[0] = (short) 40000;
        s[1] = (short) wide;
        i[0] = Integer.MIN_VALUE;
        l[0] = Long.MIN_VALUE;
        l[1] = 0x123456789ABCDEFL;
        f[0] = -0.0f;
        f[1] = 0.0f / 0.0f;
        d[0] = 1.0 / 0.0;
        d[1] = 0.25;
        o[0] = "obj";
        System.out.println(z[0] + " " + z[1]); // expect: true false
        System.out.println(b[0] + " " + b[1]); // expect: 69 -56
        System.out.println((int) c[0] + " " + (int) c[1]); // expect: 65535 9029
        System.out.println(s[0] + " " + s[1]); // expect: -25536 9029
        System.out.println(i[0] + " " + l[0] + " " + l[1]); // expect: -2147483648 -9223372036854775808 81985529216486895
        System.out.println(f[0] + " " + f[1] + " " + d[0] + " " + d[1]); // expect: -0.0 NaN Infinity 0.25
        System.out.println(o[0]); // expect: obj

        b[2] = (byte) (b[1] + b[1]);
        c[2] = c[0];
        c[2]++;
        s[2] = s[0];
        s[2] -= 10000;
        l[2] = l[1] >>> 4;
        i[2] += 5;
        i[2] *= -3;
        System.out.println(b[2] + " " + (int) c[2] + " " + s[2] + " " + l[2] + " " + i[2]); // expect: -112 0 30000 5124095576030430 -15

        int[] ints = { 3, 1, 4, 1, 5, 9, 2, 6 };
        long[] longs = { 1L << 40, -1L };
        char[] chars = { 'h', 'i' };
        double[] doubles = { 0.5, 0.25 };
        int sum = 0;
        for (int k = 0; k < ints.length; k++) {
            sum += ints[k];
        }
        System.out.println(sum + " " + (longs[0] + longs[1]) + " " + new String(chars) + " " + (doubles[0] + doubles[1])); // expect: 31 1099511627775 hi 0.75
        int[] empty = new int[0];
        System.out.println(empty.length); // expect: 0
        Object asObject = ints;
        System.out.println(((int[]) asObject)[5]); // expect: 9
        System.out.println(ints.getClass().getName() + " " + z.getClass().getName() + " " + o.getClass().getName()); // expect: [I [Z [Ljava.lang.Object;
        System.out.println(b.getClass().getName() + c.getClass().getName() + s.getClass().getName()
                + l.getClass().getName() + f.getClass().getName() + d.getClass().getName()); // expect: [B[C[S[J[F[D
    }
}
