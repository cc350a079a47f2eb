package jt.exc;

/**
 * finally runs on every way out of a try: normal end, return, break, continue and exceptions; a
 * return in finally replaces the pending return value or exception, and a return value is
 * fixed before the finally block runs.
 */
public class FinallyFlow {
    static String log = "";

    static int returnInFinally() {
        try {
            return 1;
        } finally {
            return 2;
        }
    }

    static int finallySwallowsException() {
        try {
            throw new RuntimeException();
        } finally {
            return 3;
        }
    }

    static int valueFixedBeforeFinally() {
        int x = 1;
        try {
            return x;
        } finally {
            x = 5;
            log += "x=" + x;
        }
    }

    static String nestedReturn() {
        try {
            try {
                return "a";
            } finally {
                log += "1";
            }
        } finally {
            log += "2";
        }
    }

    static String finallyThrowsOver() {
        try {
            try {
                throw new IllegalStateException();
            } finally {
                if (log != null) {
                    throw new UnsupportedOperationException();
                }
            }
        } catch (RuntimeException e) {
            return e.getClass().getName();
        }
    }

    static int returnInInnerFinally() {
        int n = 0;
        try {
            try {
                n = 1;
                throw new RuntimeException();
            } finally {
                log += "inner";
                return n * 10;
            }
        } finally {
            log += "+outer";
        }
    }

    static int longValue() {
        long total = 0;
        for (int i = 0; i < 3; i++) {
            try {
                total += i;
            } finally {
                total *= 2;
            }
        }
        return (int) total;
    }

    public static void main(String[] args) {
        System.out.println(returnInFinally()); // expect: 2
        System.out.println(finallySwallowsException()); // expect: 3
        System.out.println(valueFixedBeforeFinally() + " " + log); // expect: 1 x=5
        log = "";
        System.out.println(nestedReturn() + " " + log); // expect: a 12
        System.out.println(finallyThrowsOver()); // expect: java.lang.UnsupportedOperationException
        log = "";
        System.out.println(returnInInnerFinally() + " " + log); // expect: 10 inner+outer

        log = "";
        for (int i = 0; i < 5; i++) {
            try {
                if (i == 1) {
                    continue;
                }
                if (i == 3) {
                    break;
                }
                log += "body" + i + " ";
            } finally {
                log += "f" + i + ";";
            }
        }
        System.out.println(log); // expect: body0 f0;f1;body2 f2;f3;

        log = "";
        try {
            try {
                log += "inner ";
                throw new IllegalArgumentException();
            } finally {
                log += "innerFinally ";
            }
        } catch (IllegalArgumentException e) {
            log += "caught ";
        } finally {
            log += "outerFinally";
        }
        System.out.println(log); // expect: inner innerFinally caught outerFinally
        System.out.println(longValue()); // expect: 8
    }
}
