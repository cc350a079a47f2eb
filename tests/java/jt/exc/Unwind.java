package jt.exc;

/**
 * An exception unwinds frame by frame, running each frame's finally blocks, to the nearest
 * matching handler; rethrowing keeps the same object; handlers of the same try never catch
 * what another of its handlers throws.
 */
public class Unwind {
    static String log = "";

    static class DepthException extends Exception {
        final int depth;

        DepthException(String message, int depth) {
            super(message);
            this.depth = depth;
        }
    }

    static void dive(int n) throws DepthException {
        if (n == 0) {
            throw new DepthException("bottom", n);
        }
        try {
            dive(n - 1);
        } finally {
            log += "unwind" + n + " ";
        }
    }

    static int noHandlerHere(int[] array) {
        return array[5];
    }

    static int middle(int[] array) {
        int local = 40;
        return noHandlerHere(array) + local;
    }

    static RuntimeException original;

    static void rethrow() {
        try {
            original = new IllegalStateException("first");
            throw original;
        } catch (IllegalStateException e) {
            log += "rethrowing ";
            throw e;
        }
    }

    public static void main(String[] args) {
        try {
            dive(3);
        } catch (DepthException e) {
            System.out.println(log + e.getMessage() + " " + e.depth); // expect: unwind1 unwind2 unwind3 bottom 0
        }
        try {
            middle(new int[1]);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("caught two frames up"); // expect: caught two frames up
        }
        log = "";
        try {
            rethrow();
        } catch (RuntimeException e) {
            System.out.println(log + (e == original) + " " + e.getMessage()); // expect: rethrowing true first
        }
        String out = "";
        try {
            try {
                throw new IllegalArgumentException();
            } catch (IllegalArgumentException e) {
                throw new IllegalStateException();
            } catch (IllegalStateException e) {
                out = "wrong handler";
            }
        } catch (IllegalStateException e) {
            out = "outer handler";
        }
        System.out.println(out); // expect: outer handler

        int handled = 0;
        for (int i = 0; i < 4; i++) {
            try {
                if (i % 2 == 1) {
                    throw new RuntimeException();
                }
            } catch (RuntimeException e) {
                handled += i;
            }
        }
        System.out.println(handled); // expect: 4

        RuntimeException wrapped = new RuntimeException(original);
        System.out.println(wrapped.getCause() == original); // expect: true
        int depth = 0;
        try {
            depth = recurse(0);
        } catch (StackOverflowError e) {
            depth = -1;
        }
        System.out.println(depth); // expect: 1000
    }

    static int recurse(int n) {
        if (n == 1000) {
            return n;
        }
        return recurse(n + 1);
    }
}
