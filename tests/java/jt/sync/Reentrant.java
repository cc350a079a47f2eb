package jt.sync;

/**
 * Monitors are reentrant for methods and blocks, are released when an exception leaves the
 * block, and wait / notify without the monitor throw IllegalMonitorStateException.
 */
public class Reentrant {
    private int depth;

    synchronized int recurse(int n) {
        depth++;
        if (n == 0) {
            return depth;
        }
        return recurse(n - 1);
    }

    synchronized String outer() {
        return "outer(" + inner() + ")";
    }

    synchronized String inner() {
        synchronized (this) {
            return "inner";
        }
    }

    static synchronized String statik() {
        return "static synchronized";
    }

    static void report(Throwable t) {
        System.out.println(t.getClass().getName());
    }

    public static void main(String[] args) throws InterruptedException {
        final Reentrant r = new Reentrant();
        System.out.println(r.recurse(4)); // expect: 5
        System.out.println(r.outer()); // expect: outer(inner)
        System.out.println(statik()); // expect: static synchronized
        final Object lock = new Object();
        synchronized (lock) {
            synchronized (lock) {
                synchronized (r) {
                    System.out.println("nested blocks"); // expect: nested blocks
                }
            }
        }
        try {
            synchronized (lock) {
                throw new IllegalStateException();
            }
        } catch (IllegalStateException e) {
            report(e); // expect: java.lang.IllegalStateException
        }
        // Another thread can take both monitors only if they were released.
        Thread t = new Thread(new Runnable() {
            public void run() {
                synchronized (lock) {
                    System.out.println("other thread got lock " + r.recurse(0));
                }
            }
        });
        t.start();
        t.join();
        // expect: other thread got lock 6

        try {
            lock.wait(10);
        } catch (IllegalMonitorStateException e) {
            report(e); // expect: java.lang.IllegalMonitorStateException
        }
        try {
            lock.notify();
        } catch (IllegalMonitorStateException e) {
            report(e); // expect: java.lang.IllegalMonitorStateException
        }
        try {
            synchronized (r) {
                lock.notifyAll();
            }
        } catch (IllegalMonitorStateException e) {
            report(e); // expect: java.lang.IllegalMonitorStateException
        }
        synchronized (lock) {
            lock.notifyAll();
            System.out.println("notify while owning"); // expect: notify while owning
        }
    }
}
