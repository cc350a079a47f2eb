package jt.thread;

/**
 * interrupt() wakes a thread from sleep or wait with InterruptedException (clearing the flag; a
 * waiter holds its monitor again in the handler); a pending interrupt makes the next sleep throw
 * at once; Thread.interrupted() reads and clears the flag; a timed wait ends on its own.
 */
public class Interrupt {
    static final Object lock = new Object();
    static boolean ready;

    public static void main(String[] args) throws InterruptedException {
        Thread sleeper = new Thread(new Runnable() {
            public void run() {
                try {
                    Thread.sleep(100000);
                    System.out.println("slept through");
                } catch (InterruptedException e) {
                    System.out.println("sleep interrupted, flag " + Thread.currentThread().isInterrupted());
                }
            }
        });
        sleeper.start();
        sleeper.interrupt();
        sleeper.join();
        // expect: sleep interrupted, flag false

        Thread waiter = new Thread(new Runnable() {
            public void run() {
                synchronized (lock) {
                    ready = true;
                    lock.notifyAll();
                    try {
                        while (true) {
                            lock.wait();
                        }
                    } catch (InterruptedException e) {
                        lock.notifyAll();
                        System.out.println("wait interrupted, monitor held");
                    }
                }
            }
        });
        waiter.start();
        synchronized (lock) {
            while (!ready) {
                lock.wait();
            }
        }
        waiter.interrupt();
        waiter.join();
        // expect: wait interrupted, monitor held

        Thread.currentThread().interrupt();
        System.out.println(Thread.currentThread().isInterrupted()); // expect: true
        System.out.println(Thread.interrupted()); // expect: true
        System.out.println(Thread.interrupted()); // expect: false
        Thread.currentThread().interrupt();
        long before = System.currentTimeMillis();
        try {
            Thread.sleep(100000);
        } catch (InterruptedException e) {
            System.out.println("pending interrupt, quick " + (System.currentTimeMillis() - before < 50000)); // expect: pending interrupt, quick true
        }
        synchronized (lock) {
            before = System.currentTimeMillis();
            lock.wait(30);
            System.out.println("timed wait ended " + (System.currentTimeMillis() - before >= 25)); // expect: timed wait ended true
        }
    }
}
