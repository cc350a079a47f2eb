package jb;

// Virtual and interface calls whose sites each see four receiver classes in turn, as a game's
// list of sprites or states does.
public class Dispatch {
    interface Shape { int area(int s); }
    static class Square implements Shape { public int area(int s) { return s * s; } }
    static class Rect implements Shape { public int area(int s) { return s * (s + 1); } }
    static class Tri implements Shape { public int area(int s) { return (s * s) >> 1; } }
    static class Dot implements Shape { public int area(int s) { return 1; } }

    static abstract class Actor { abstract int step(int x); }
    static class Walker extends Actor { int step(int x) { return x + 1; } }
    static class Runner extends Actor { int step(int x) { return x + 3; } }
    static class Jumper extends Actor { int step(int x) { return x ^ 5; } }
    static class Sitter extends Actor { int step(int x) { return x; } }

    public static void main(String[] args) {
        Shape[] shapes = { new Square(), new Rect(), new Tri(), new Dot() };
        Actor[] actors = { new Walker(), new Runner(), new Jumper(), new Sitter() };
        int acc = 0;
        for (int i = 0; i < 6000000; i++) {
            acc = (acc + shapes[i & 3].area(i & 0xFF)) & 0xFFFFF;
            acc = actors[(i >> 2) & 3].step(acc);
            acc = actors[(i + 1) & 3].step(acc) & 0xFFFFF;
        }
        System.out.println(acc);
    }
}
