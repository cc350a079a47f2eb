package jt.sync;

/** Threads that update shared counters under synchronized methods and blocks lose no update. */
public class Contention {
    static final int THREADS = 4;
    static final int ROUNDS = 2000;
    static final Object lock = new Object();
    static long blockCount;
    static int staticCount;
    private int methodCount;

    synchronized void increment() {
        int read = methodCount;
        if ((read & 63) == 0) {
            Thread.yield();
        }
        methodCount = read + 1;
    }

    static synchronized void incrementStatic() {
        staticCount++;
    }

    public static void main(String[] args) throws InterruptedException {
        final Contention shared = new Contention();
        Thread[] threads = new Thread[THREADS];
        for (int i = 0; i < THREADS; i++) {
            threads[i] = new Thread(new Runnable() {
                public void run() {
                    for (int k = 0; k < ROUNDS; k++) {
                        shared.increment();
                        incrementStatic();
                        synchronized (lock) {
                            long read = blockCount;
                            if ((k & 127) == 0) {
                                Thread.yield();
                            }
                            blockCount = read + 1;
                        }
                    }
                }
            });
        }
        for (int i = 0; i < THREADS; i++) {
            threads[i].start();
        }
        for (int i = 0; i < THREADS; i++) {
            threads[i].join();
        }
        System.out.println(shared.methodCount); // expect: 8000
        System.out.println(staticCount); // expect: 8000
        System.out.println(blockCount); // expect: 8000
    }
}
