package jb;

// Static, virtual and interface calls.
public class Calls {
    interface Op { int apply(int x); }
    static class Add implements Op { public int apply(int x) { return x + 3; } }
    static class Mul implements Op { public int apply(int x) { return x * 5 + 1; } }
    static class Base { int f(int x) { return x + 1; } }
    static class Sub extends Base { int f(int x) { return x - 1; } }

    static int twice(int x) { return x + x; }

    public static void main(String[] args) {
        Op[] ops = { new Add(), new Mul() };
        Base[] bases = { new Base(), new Sub() };
        int acc = 0;
        for (int i = 0; i < 7000000; i++) {
            acc = ops[i & 1].apply(acc) & 0xFFFFF;
            acc = bases[(i >> 1) & 1].f(acc);
            acc = twice(acc) & 0xFFFFF;
        }
        System.out.println(acc);
    }
}
