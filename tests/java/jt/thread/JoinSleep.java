package jt.thread;

/**
 * start runs run() on a new thread, join waits for its end, join(ms) gives up after the time,
 * sleep lasts at least its time; run() called directly stays on the caller's thread.
 */
public class JoinSleep {
    static final Object gate = new Object();
    static boolean open;

    public static void main(String[] args) throws InterruptedException {
        final Thread[] seen = new Thread[1];
        Thread sleeper = new Thread(new Runnable() {
            public void run() {
                seen[0] = Thread.currentThread();
                long before = System.currentTimeMillis();
                try {
                    Thread.sleep(50);
                } catch (InterruptedException e) {
                    System.out.println("unexpected interrupt");
                }
                long slept = System.currentTimeMillis() - before;
                System.out.println("sleeper woke, slept enough: " + (slept >= 45));
            }
        }, "sleeper");
        System.out.println(sleeper.isAlive() + " " + sleeper.getName()); // expect: false sleeper
        sleeper.start();
        sleeper.join();
        // expect: sleeper woke, slept enough: true
        System.out.println("joined " + sleeper.isAlive() + " " + (seen[0] == sleeper)); // expect: joined false true

        Thread waiter = new Thread("waiter") {
            public void run() {
                synchronized (gate) {
                    while (!open) {
                        try {
                            gate.wait();
                        } catch (InterruptedException e) {
                            return;
                        }
                    }
                }
                System.out.println(getName() + " passed the gate");
            }
        };
        waiter.start();
        waiter.join(30);
        System.out.println("timed join, alive " + waiter.isAlive()); // expect: timed join, alive true
        synchronized (gate) {
            open = true;
            gate.notifyAll();
        }
        waiter.join();
        // expect: waiter passed the gate
        System.out.println("alive " + waiter.isAlive()); // expect: alive false

        final Thread main = Thread.currentThread();
        Thread direct = new Thread(new Runnable() {
            public void run() {
                System.out.println("direct run on caller: " + (Thread.currentThread() == main));
            }
        });
        direct.run(); // expect: direct run on caller: true
        try {
            sleeper.start();
        } catch (IllegalThreadStateException e) {
            System.out.println(e.getClass().getName()); // expect: java.lang.IllegalThreadStateException
        }

        // Results handed back through fields are seen after join, whatever order the threads ran in.
        final int[] results = new int[3];
        Thread[] workers = new Thread[3];
        for (int i = 0; i < 3; i++) {
            final int slot = i;
            workers[i] = new Thread(new Runnable() {
                public void run() {
                    int sum = 0;
                    for (int k = 0; k <= (slot + 1) * 100; k++) {
                        sum += k;
                    }
                    results[slot] = sum;
                }
            });
            workers[i].start();
        }
        for (int i = 0; i < 3; i++) {
            workers[i].join();
        }
        System.out.println(results[0] + " " + results[1] + " " + results[2]); // expect: 5050 20100 45150
    }
}
