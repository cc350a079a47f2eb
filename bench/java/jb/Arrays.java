package jb;

// Array reads and writes: a sieve and an insertion-free bubble pass over ints.
public class Arrays {
    public static void main(String[] args) {
        int n = 2000000;
        boolean[] composite = new boolean[n + 1];
        int primes = 0;
        for (int i = 2; i <= n; i++) {
            if (!composite[i]) {
                primes++;
                for (int j = i + i; j <= n; j += i) composite[j] = true;
            }
        }
        int[] a = new int[2000];
        for (int i = 0; i < a.length; i++) a[i] = (i * 7919) % 2000;
        for (int pass = 0; pass < 75000; pass++) {
            for (int i = 0; i + 1 < a.length; i++) {
                if (a[i] > a[i + 1]) { int t = a[i]; a[i] = a[i + 1]; a[i + 1] = t; }
            }
        }
        System.out.println(primes + " " + a[0] + " " + a[1999]);
    }
}
