package jb;

// a[i]++ on arrays in loops without calls: a divisor-count sieve over an int array, a parity
// count in a byte array and a histogram of the counts. The arrays fit a core's cache, so that
// the interpreters are measured rather than the memory.
public class Sieve {
    public static void main(String[] args) {
        int n = 100000;
        int[] divisors = new int[n + 1];
        int[] histogram = new int[256];
        byte[] parity = new byte[n + 1];
        long sum = 0;
        for (int round = 0; round < 80; round++) {
            for (int i = 1; i <= n; i++) {
                for (int j = i; j <= n; j += i) {
                    divisors[j]++;
                    parity[j]++;
                }
            }
            for (int i = 1; i <= n; i++) histogram[divisors[i] & 255]++;
            for (int i = 1; i <= n; i++) sum += divisors[i] + (parity[i] & 1);
            for (int i = 0; i <= n; i++) divisors[i] = 0;
        }
        System.out.println(sum + " " + histogram[2] + " " + histogram[4]);
    }
}
