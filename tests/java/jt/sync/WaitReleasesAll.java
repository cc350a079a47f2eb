package jt.sync;

/** wait() gives up every level of a reentrant monitor and takes all of them back before it returns. */
public class WaitReleasesAll {
    static final Object lock = new Object();
    static boolean signalled;

    public static void main(String[] args) throws InterruptedException {
        Thread helper = new Thread(new Runnable() {
            public void run() {
                synchronized (lock) {
                    System.out.println("helper inside");
                    signalled = true;
                    lock.notifyAll();
                }
            }
        });
        synchronized (lock) {
            synchronized (lock) {
                synchronized (lock) {
                    helper.start();
                    while (!signalled) {
                        lock.wait();
                    }
                    System.out.println("main resumed");
                    lock.notify();
                }
                lock.notify();
            }
            lock.notify();
        }
        helper.join();
        System.out.println("done");
        // expect: helper inside
        // expect: main resumed
        // expect: done
    }
}
