package java.util;

/**
 * A task for a Timer, scheduled at most once. lock guards state,
 * nextExecutionTime and period; period is 0 for a one-shot task, negative
 * for fixed delay and positive for fixed rate.
 */
public abstract class TimerTask implements Runnable {
    static final int VIRGIN = 0;
    static final int SCHEDULED = 1;
    static final int EXECUTED = 2;
    static final int CANCELLED = 3;

    final Object lock = new Object();
    int state = VIRGIN;
    long nextExecutionTime;
    long period;

    protected TimerTask() {
    }

    public abstract void run();

    /** True when this stops a future run (a scheduled one-shot task, or any periodic one). */
    public boolean cancel() {
        synchronized (lock) {
            boolean result = state == SCHEDULED;
            state = CANCELLED;
            return result;
        }
    }

    public long scheduledExecutionTime() {
        synchronized (lock) {
            return period < 0 ? nextExecutionTime + period : nextExecutionTime - period;
        }
    }
}
