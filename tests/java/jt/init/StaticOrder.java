package jt.init;

/**
 * A class is initialised on first active use (new, static call, static field get or put), after
 * its superclass, with its static initialisers in text order; constants, array creation and
 * implementing an interface do not initialise anything.
 */
public class StaticOrder {
    static int log(String what, int value) {
        System.out.println(what);
        return value;
    }

    static class Super {
        static int superField = log("Super.superField", 1);

        static {
            log("Super static block", 0);
        }
    }

    static class Sub extends Super {
        static final int CONSTANT = 42;
        static int first = log("Sub.first", 2);

        static {
            log("Sub static block", 0);
        }

        static int second = log("Sub.second", 3);

        static int twice() {
            return first * 2;
        }
    }

    interface Konst {
        int A = 1;
        int B = log("Konst.B", 2);
    }

    interface SubKonst extends Konst {
        int C = log("SubKonst.C", 3);
    }

    static class Impl implements SubKonst {
        static {
            log("Impl static block", 0);
        }
    }

    static class Target {
        static int x;

        static {
            log("Target static block", 0);
        }
    }

    static class Forward {
        static int early = readLate();
        static int late = 7;

        static int readLate() {
            return late;
        }
    }

    static class Ping {
        static int fromPong = Pong.value;
        static int value = log("Ping init", 10);
    }

    static class Pong {
        static int fromPing = Ping.value;
        static int value = log("Pong init", 20);
    }

    public static void main(String[] args) {
        System.out.println("main"); // expect: main
        System.out.println(Sub.CONSTANT); // expect: 42
        Sub[] subs = new Sub[2];
        System.out.println(subs.length); // expect: 2
        System.out.println(Sub.superField);
        // expect: Super.superField
        // expect: Super static block
        // expect: 1
        System.out.println(Sub.twice());
        // expect: Sub.first
        // expect: Sub static block
        // expect: Sub.second
        // expect: 4
        System.out.println(Sub.second + Super.superField); // expect: 4

        new Impl();
        // expect: Impl static block
        System.out.println(Konst.A); // expect: 1
        System.out.println(SubKonst.C);
        // expect: SubKonst.C
        // expect: 3
        System.out.println(Impl.B);
        // expect: Konst.B
        // expect: 2

        Target.x = 5;
        // expect: Target static block
        System.out.println(Target.x); // expect: 5

        System.out.println(Forward.early + " " + Forward.late); // expect: 0 7

        // Pong reads Ping while Ping is being initialised by this thread: it sees the default.
        System.out.println(Ping.fromPong + " " + Pong.fromPing);
        // expect: Pong init
        // expect: Ping init
        // expect: 20 0
    }
}
