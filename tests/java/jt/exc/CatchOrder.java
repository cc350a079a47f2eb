package jt.exc;

/** The first handler whose type matches wins, subclasses are caught by superclass handlers, Errors by Throwable. */
public class CatchOrder {
    static class BaseException extends Exception {
        BaseException(String message) {
            super(message);
        }
    }

    static class SubException extends BaseException {
        SubException(String message) {
            super(message);
        }
    }

    static class Fatal extends Error {
    }

    static void raise(int kind) throws Exception {
        switch (kind) {
            case 0: throw new SubException("sub");
            case 1: throw new BaseException("base");
            case 2: throw new Exception("plain");
            case 3: throw new Fatal();
            case 4: throw new ArithmeticException();
            default: System.out.println("nothing thrown");
        }
    }

    static void classify(int kind) {
        try {
            raise(kind);
        } catch (SubException e) {
            System.out.println("SubException handler: " + e.getMessage());
        } catch (BaseException e) {
            System.out.println("BaseException handler: " + e.getClass().getName());
        } catch (RuntimeException e) {
            System.out.println("RuntimeException handler: " + e.getClass().getName());
        } catch (Exception e) {
            System.out.println("Exception handler: " + e.getMessage());
        } catch (Throwable t) {
            System.out.println("Throwable handler: " + t.getClass().getName());
        }
    }

    public static void main(String[] args) {
        classify(0); // expect: SubException handler: sub
        classify(1); // expect: BaseException handler: jt.exc.CatchOrder$BaseException
        classify(2); // expect: Exception handler: plain
        classify(3); // expect: Throwable handler: jt.exc.CatchOrder$Fatal
        classify(4); // expect: RuntimeException handler: java.lang.ArithmeticException
        classify(5); // expect: nothing thrown
        try {
            raise(0);
        } catch (BaseException e) {
            System.out.println((e instanceof SubException) + " " + e.getClass().getName()); // expect: true jt.exc.CatchOrder$SubException
        } catch (Exception e) {
            System.out.println("wrong");
        }
    }
}
