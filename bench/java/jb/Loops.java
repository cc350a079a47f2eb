package jb;

// Integer and long arithmetic in tight loops.
public class Loops {
    public static void main(String[] args) {
        int n = 100000000;
        int acc = 0;
        long lacc = 1;
        for (int i = 0; i < n; i++) {
            acc += i ^ (acc >>> 3);
            acc = acc * 31 + (i & 7);
            lacc += (long) acc * 3 - (lacc >> 5);
        }
        System.out.println(acc + " " + lacc);
    }
}
