package jt.basic;

/** Static and instance calls with every argument kind (long and double take two slots), recursion, loops. */
public class Calls {
    int base;

    Calls(int base) {
        this.base = base;
    }

    static long mix(int a, long b, double c, float d, char e, boolean f, Object g, short h, byte i) {
        return a + b + (long) c + (long) d + e + (f ? 1000 : 0) + (g == null ? 0 : 10000) + h + i;
    }

    long instanceMix(long a, int b, long c) {
        return base + a * 100 + b * 10 + c;
    }

    static int fib(int n) {
        return n < 2 ? n : fib(n - 1) + fib(n - 2);
    }

    static int ackermann(int m, int n) {
        if (m == 0) {
            return n + 1;
        }
        if (n == 0) {
            return ackermann(m - 1, 1);
        }
        return ackermann(m - 1, ackermann(m, n - 1));
    }

    static double half(double d) {
        return d / 2;
    }

    public static void main(String[] args) {
        System.out.println(mix(1, 2L, 3.0, 4.0f, (char) 5, true, "g", (short) 6, (byte) 7)); // expect: 11028
        System.out.println(new Calls(9).instanceMix(1L, 2, 3L)); // expect: 132
        System.out.println(fib(20)); // expect: 6765
        System.out.println(ackermann(2, 3)); // expect: 9
        System.out.println(half(half(3.0))); // expect: 0.75
        long big = 1;
        for (int i = 0; i < 62; i++) {
            big <<= 1;
        }
        System.out.println(big); // expect: 4611686018427387904
        int nested = 0;
        outer:
        for (int i = 0; i < 10; i++) {
            for (int j = 0; j < 10; j++) {
                if (j > i) {
                    continue outer;
                }
                if (i * j > 20) {
                    break outer;
                }
                nested++;
            }
        }
        System.out.println(nested); // expect: 20
        System.out.println(args.length); // expect: 0
    }
}
