package jt.util;

import java.util.Date;
import java.util.Timer;
import java.util.TimerTask;

/**
 * Timer runs tasks in order of their execution time on its own thread, repeats fixed-rate
 * tasks at exact multiples of the period, lets tasks cancel themselves, and refuses bad
 * arguments, rescheduling and a cancelled timer.
 */
public class TimerTasks {
    static final Object lock = new Object();
    static StringBuffer log = new StringBuffer();
    static int finished;

    static class Note extends TimerTask {
        final String text;

        Note(String text) {
            this.text = text;
        }

        public void run() {
            synchronized (lock) {
                log.append(text).append(' ');
                finished++;
                lock.notifyAll();
            }
        }
    }

    static class Repeat extends TimerTask {
        final long base;
        final int times;
        int runs;

        Repeat(long base, int times) {
            this.base = base;
            this.times = times;
        }

        public void run() {
            synchronized (lock) {
                log.append(scheduledExecutionTime() - base).append(' ');
                if (++runs == times) {
                    log.append(cancel()).append(' ');
                    finished++;
                    lock.notifyAll();
                }
            }
        }
    }

    static void await(int count) throws InterruptedException {
        synchronized (lock) {
            while (finished < count) {
                lock.wait();
            }
        }
    }

    static String name(Throwable t) {
        return t.getClass().getName();
    }

    public static void main(String[] args) throws InterruptedException {
        Timer timer = new Timer();
        long base = System.currentTimeMillis() + 50;
        timer.schedule(new Note("third"), new Date(base + 40));
        timer.schedule(new Note("first"), new Date(base));
        timer.schedule(new Note("second"), new Date(base + 20));
        timer.schedule(new Note("earliest"), new Date(base - 10));
        await(4);
        System.out.println(log.toString().trim()); // expect: earliest first second third

        log.setLength(0);
        long start = System.currentTimeMillis() + 20;
        timer.scheduleAtFixedRate(new Repeat(start, 4), new Date(start), 15);
        await(5);
        System.out.println(log.toString().trim()); // expect: 0 15 30 45 true

        Repeat delayed = new Repeat(0, 3);
        timer.schedule(delayed, 5, 10);
        await(6);
        log.setLength(0);
        System.out.println(delayed.runs + " " + delayed.cancel()); // expect: 3 false

        Note idle = new Note("never");
        System.out.println(idle.cancel() + " " + idle.cancel()); // expect: false false
        Note later = new Note("later");
        timer.schedule(later, 100000);
        System.out.println(later.cancel() + " " + later.cancel()); // expect: true false

        Note once = new Note("once");
        String[] cases = {"negative delay", "zero period", "negative period", "null task", "negative time", "rescheduled", "cancelled task"};
        for (int n = 0; n < cases.length; n++) {
            try {
                switch (n) {
                    case 0: timer.schedule(new Note("x"), -1); break;
                    case 1: timer.schedule(new Note("x"), 0, 0); break;
                    case 2: timer.scheduleAtFixedRate(new Note("x"), 0, -5); break;
                    case 3: timer.schedule(null, 10); break;
                    case 4: timer.schedule(new Note("x"), new Date(-1)); break;
                    case 5: timer.schedule(once, 100000); timer.schedule(once, 100000); break;
                    default: timer.schedule(later, 10); break;
                }
                System.out.println(cases[n] + " accepted");
            } catch (RuntimeException e) {
                System.out.println(cases[n] + " " + name(e));
            }
        }
        // expect: negative delay java.lang.IllegalArgumentException
        // expect: zero period java.lang.IllegalArgumentException
        // expect: negative period java.lang.IllegalArgumentException
        // expect: null task java.lang.NullPointerException
        // expect: negative time java.lang.IllegalArgumentException
        // expect: rescheduled java.lang.IllegalStateException
        // expect: cancelled task java.lang.IllegalStateException
        timer.cancel();
        try {
            timer.schedule(new Note("x"), 10);
        } catch (IllegalStateException e) {
            System.out.println("cancelled timer " + name(e)); // expect: cancelled timer java.lang.IllegalStateException
        }
        timer.cancel();
        System.out.println(finished); // expect: 6
    }
}
