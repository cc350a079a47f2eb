package java.lang;

import java.util.HashMap;
import java.util.Map;

/**
 * A Java thread, run as a green thread of the machine. The machine reads and
 * sets vmThread, name, priority, daemon, started and target by name;
 * vmThread is the machine thread index + 1, 0 while no machine thread exists.
 */
public class Thread implements Runnable {
    public static final int MIN_PRIORITY = 1;
    public static final int NORM_PRIORITY = 5;
    public static final int MAX_PRIORITY = 10;

    private static int counter;

    private int vmThread;
    private String name;
    private int priority;
    private boolean daemon;
    private boolean started;
    private Runnable target;

    public enum State {
        NEW, RUNNABLE, BLOCKED, WAITING, TIMED_WAITING, TERMINATED
    }

    public Thread() {
        this(null, null);
    }

    public Thread(Runnable target) {
        this(target, null);
    }

    public Thread(String name) {
        this(null, name);
    }

    public Thread(Runnable target, String name) {
        this.priority = NORM_PRIORITY;
        this.target = target;
        this.name = name != null ? name : "Thread-" + nextNumber();
    }

    private static synchronized int nextNumber() {
        return counter++;
    }

    public void run() {
        if (target != null) {
            target.run();
        }
    }

    /** started turns true before the machine thread exists, so a second start is refused here. */
    public synchronized void start() {
        if (started) {
            throw new IllegalThreadStateException();
        }
        started = true;
        start0();
    }

    private native void start0();

    public static native Thread currentThread();

    public static native void yield();

    public static native void sleep(long millis) throws InterruptedException;

    public final native boolean isAlive();

    public final native void join(long millis) throws InterruptedException;

    public final void join() throws InterruptedException {
        join(0);
    }

    public native void interrupt();

    public native boolean isInterrupted();

    public static native boolean interrupted();

    public static native int activeCount();

    /** Index into State; never NEW, which is answered on the Java side. */
    private native int state0();

    private static native String[] currentStack();

    private static native Thread[] liveThreads();

    public State getState() {
        if (!started && !isAlive()) {
            return State.NEW;
        }
        return State.values()[state0()];
    }

    /** Only the current thread's stack can be read; any other thread gives an empty trace. */
    public StackTraceElement[] getStackTrace() {
        if (this == currentThread()) {
            return StackTraceElement.parse(currentStack());
        }
        return new StackTraceElement[0];
    }

    public static Map<Thread, StackTraceElement[]> getAllStackTraces() {
        Thread[] live = liveThreads();
        HashMap<Thread, StackTraceElement[]> traces =
                new HashMap<Thread, StackTraceElement[]>(Math.max(4, 2 * live.length));
        for (int i = 0; i < live.length; i++) {
            traces.put(live[i], new StackTraceElement[0]);
        }
        return traces;
    }

    public final void setPriority(int newPriority) {
        if (newPriority < MIN_PRIORITY || newPriority > MAX_PRIORITY) {
            throw new IllegalArgumentException();
        }
        priority = newPriority;
    }

    public final int getPriority() {
        return priority;
    }

    public final String getName() {
        return name;
    }

    public final void setName(String name) {
        this.name = name;
    }

    public final void setDaemon(boolean on) {
        daemon = on;
    }

    public final boolean isDaemon() {
        return daemon;
    }

    public String toString() {
        return "Thread[" + name + "," + priority + "]";
    }
}
