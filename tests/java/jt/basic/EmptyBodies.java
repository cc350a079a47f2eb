package jt.basic;

/**
 * Calls of methods whose body is a lone return (Object's constructor ends every constructor
 * chain): static ones still initialise their class first, instance ones still throw on a null
 * receiver, the arguments of every kind leave the caller's stack, and a call past the frame
 * limit is still a StackOverflowError.
 */
public class EmptyBodies {
    interface Hook {
        void fire(long a, int b);
    }

    static class Quiet implements Hook {
        public void fire(long a, int b) {
        }

        void nothing(double d, Object o) {
        }
    }

    static class Loud extends Quiet {
        int fired;

        public void fire(long a, int b) {
            fired += b;
        }
    }

    static class Late {
        static {
            System.out.println("Late initialised");
        }

        static void touch() {
        }
    }

    static class Plain {
        Plain() {
        }
    }

    static class Derived extends Plain {
        int x;

        Derived(int x) {
            super();
            this.x = x;
        }
    }

    static void none() {
    }

    static int depth;

    static void down() {
        depth++;
        none();
        down();
    }

    public static void main(String[] args) {
        System.out.println("before touch"); // expect: before touch
        Late.touch(); // expect: Late initialised
        Late.touch();
        System.out.println("after touch"); // expect: after touch

        Hook[] hooks = { new Quiet(), new Loud(), new Quiet(), new Loud() };
        long sum = 0;
        for (int i = 0; i < 1000; i++) {
            long before = i * 3L;
            hooks[i & 3].fire(before, 1);
            new Quiet().nothing(1.5, null);
            none();
            sum += before;
        }
        System.out.println(((Loud) hooks[1]).fired + ((Loud) hooks[3]).fired); // expect: 500
        System.out.println(sum); // expect: 1498500
        System.out.println(new Derived(7).x); // expect: 7

        Quiet missing = null;
        try {
            missing.nothing(2.0, "x");
            System.out.println("no exception");
        } catch (NullPointerException e) {
            System.out.println(e.getClass().getName()); // expect: java.lang.NullPointerException
        }

        try {
            down();
            System.out.println("no overflow");
        } catch (StackOverflowError e) {
            System.out.println(e.getClass().getName()); // expect: java.lang.StackOverflowError
        }
        System.out.println(depth > 100); // expect: true
    }
}
