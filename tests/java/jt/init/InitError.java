package jt.init;

/**
 * An exception from a static initialiser reaches the first user as ExceptionInInitializerError
 * (an Error passes unwrapped); every later use of the class, or of a subclass whose superclass
 * failed, throws NoClassDefFoundError.
 */
public class InitError {
    static boolean fail() {
        return true;
    }

    static class Broken {
        static int value = 1;

        static {
            if (fail()) {
                throw new IllegalStateException("boom");
            }
        }

        static int get() {
            return value;
        }
    }

    static class CustomError extends Error {
    }

    static class BrokenByError {
        static {
            if (fail()) {
                throw new CustomError();
            }
        }

        static void touch() {
        }
    }

    static class BrokenParent {
        static {
            if (fail()) {
                throw new RuntimeException();
            }
        }
    }

    static class Child extends BrokenParent {
        static {
            System.out.println("never printed");
        }
    }

    static class Caught {
        static int value;

        static {
            try {
                if (fail()) {
                    throw new RuntimeException();
                }
            } catch (RuntimeException e) {
                value = 9;
            }
        }
    }

    static void report(Throwable t) {
        System.out.println(t.getClass().getName());
    }

    public static void main(String[] args) {
        try {
            System.out.println(Broken.value);
        } catch (Throwable t) {
            report(t); // expect: java.lang.ExceptionInInitializerError
        }
        try {
            System.out.println(Broken.get());
        } catch (Throwable t) {
            report(t); // expect: java.lang.NoClassDefFoundError
        }
        try {
            new Broken();
        } catch (Throwable t) {
            report(t); // expect: java.lang.NoClassDefFoundError
        }
        try {
            BrokenByError.touch();
        } catch (Throwable t) {
            report(t); // expect: jt.init.InitError$CustomError
        }
        try {
            BrokenByError.touch();
        } catch (Throwable t) {
            report(t); // expect: java.lang.NoClassDefFoundError
        }
        try {
            new Child();
        } catch (Throwable t) {
            report(t); // expect: java.lang.ExceptionInInitializerError
        }
        try {
            new Child();
        } catch (Throwable t) {
            report(t); // expect: java.lang.NoClassDefFoundError
        }
        try {
            new BrokenParent();
        } catch (Throwable t) {
            report(t); // expect: java.lang.NoClassDefFoundError
        }
        System.out.println(Caught.value); // expect: 9
        Broken[] stillAllowed = new Broken[1];
        System.out.println(stillAllowed.length); // expect: 1
    }
}
