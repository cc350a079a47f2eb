package jt.passes;

/**
 * Field instructions and new once they run in their quickened forms: fields of every kind read,
 * written and updated in place through locals, the same site meeting a subclass, null objects
 * at each form (NullPointerException at the field instruction itself), statics, and the class
 * initialisation that the first getstatic, putstatic and new of a class start.
 */
public class QuickFields {
    static class Point {
        int x;
        long z;
        float f;
        double d;
        boolean flag;
        byte b;
        char c;
        short s;
        Object ref;

        Point(int x, long z, float f, double d, boolean flag, byte b, char c, short s, Object ref) {
            this.x = x;
            this.z = z;
            this.f = f;
            this.d = d;
            this.flag = flag;
            this.b = b;
            this.c = c;
            this.s = s;
            this.ref = ref;
        }
    }

    static class Point3 extends Point {
        int w;

        Point3(int x, int w) {
            super(x, 0L, 0f, 0.0, false, (byte) 0, 'a', (short) 0, null);
            this.w = w;
        }
    }

    static int si;
    static long sl;
    static double sd;
    static Object so;

    static class Lazy {
        static int v = start("Lazy");
        static int w;
    }

    static class LazyPut {
        static int v = start("LazyPut");
    }

    static class LazyNew {
        static int made = start("LazyNew");
        int id = ++made;
    }

    static int start(String name) {
        System.out.println("init " + name);
        return 100;
    }

    static String update(Point p, int rounds) {
        for (int i = 0; i < rounds; i++) {
            p.x += i;
            p.x -= 3;
            p.x++;
            p.z += p.x;
            p.f += 0.5f;
            p.d += 0.25;
            p.flag = !p.flag;
            p.b += 3;
            p.c += 1;
            p.s -= 7;
            p.ref = p.flag ? (Object) "on" : null;
        }
        return p.x + " " + p.z + " " + p.f + " " + p.d + " " + p.flag + " " + p.b + " " + (int) p.c + " " + p.s
                + " " + p.ref;
    }

    // The same getfield and putfield sites with instances of both classes.
    static int sum(Point[] points) {
        int total = 0;
        for (int i = 0; i < points.length; i++) {
            Point p = points[i];
            total += p.x;
            p.x = total;
        }
        return total;
    }

    // Each form with a null object: the load and the field, the field added to in place (by a
    // local and by a constant), the object and the value from locals, a constant stored, and
    // the field instruction alone.
    static String nulls(Point[] points, int v) {
        String out = "";
        for (int form = 0; form < 6; form++) {
            int reached = 0;
            for (int i = 0; i < points.length; i++) {
                Point p = points[i];
                try {
                    switch (form) {
                        case 0: reached += p.x; break;
                        case 1: p.x += v; break;
                        case 2: p.x = v; break;
                        case 3: p.z = 5L; break;
                        case 4: p.x++; break;
                        default: reached += points[i].s; break;
                    }
                    reached++;
                } catch (NullPointerException e) {
                    out += form + "@" + i + " ";
                }
            }
            out += "(" + reached + ") ";
        }
        return out.trim();
    }

    public static void main(String[] args) {
        Point p = new Point(1, 2L, 1.5f, -0.5, true, (byte) 120, (char) 0xFFFE, (short) -32760, "r");
        System.out.println(update(p, 0)); // expect: 1 2 1.5 -0.5 true 120 65534 -32760 r
        System.out.println(update(p, 5)); // expect: 1 -3 4.0 0.75 false -121 3 32741 null
        System.out.println(update(p, 2000)); // expect: 1995001 1329332997 1004.0 500.75 false -9 2003 18741 null

        Point[] mixed = new Point[6];
        for (int i = 0; i < mixed.length; i++) mixed[i] = i % 2 == 0 ? new Point(i, 0L, 0f, 0.0, false, (byte) 0, 'x', (short) 0, null) : new Point3(i, -i);
        for (int round = 0; round < 300; round++) sum(mixed);
        System.out.println(sum(mixed) + " " + mixed[5].x + " " + ((Point3) mixed[5]).w); // expect: 358200540 358200540 -5

        Point[] holes = new Point[6];
        for (int i = 0; i < holes.length; i++) holes[i] = i == 4 ? null : new Point(i, 0L, 0f, 0.0, false, (byte) 0, 'x', (short) i, null);
        for (int round = 0; round < 200; round++) nulls(holes, round);
        System.out.println(nulls(holes, 1)); // expect: 0@4 (1005) 1@4 (5) 2@4 (5) 3@4 (5) 4@4 (5) 5@4 (16)

        for (int i = 0; i < 3000; i++) {
            si += i;
            sl += si;
            sd += 0.5;
            so = (i & 1) == 0 ? null : (Object) "odd";
        }
        System.out.println(si + " " + sl + " " + sd + " " + so); // expect: 4498500 4499999500 1500.0 odd

        System.out.println("before"); // expect: before
        // expect: init Lazy
        int lazy = 0;
        for (int i = 0; i < 3; i++) lazy += Lazy.v;
        System.out.println(lazy); // expect: 300
        // expect: init LazyPut
        for (int i = 0; i < 3; i++) LazyPut.v = i;
        System.out.println(LazyPut.v + " " + Lazy.w); // expect: 2 0
        // expect: init LazyNew
        int ids = 0;
        for (int i = 0; i < 1000; i++) ids += new LazyNew().id;
        System.out.println(ids + " " + LazyNew.made); // expect: 600500 1100

        // Short-lived objects by the hundred thousand while a list of them stays reachable.
        Point head = null;
        long kept = 0;
        for (int i = 0; i < 200000; i++) {
            Point t = new Point(i, i, 0f, 0.0, false, (byte) 0, 'x', (short) 0, null);
            if (i % 1000 == 0) {
                t.ref = head;
                head = t;
            }
            kept += t.z;
        }
        int n = 0;
        long listed = 0;
        for (Point q = head; q != null; q = (Point) q.ref) {
            n++;
            listed += q.x;
        }
        System.out.println(n + " " + listed + " " + kept); // expect: 200 19900000 19999900000
    }
}
