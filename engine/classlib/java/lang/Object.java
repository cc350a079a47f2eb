package java.lang;

/**
 * Root of every class. Identity, hashing, cloning and the monitor operations
 * belong to the machine; there is no finalize, the collector never runs Java code.
 */
public class Object {
    public Object() {
    }

    public final native Class<?> getClass();

    public native int hashCode();

    protected native Object clone() throws CloneNotSupportedException;

    public final native void notify();

    public final native void notifyAll();

    public final native void wait(long timeout) throws InterruptedException;

    public final void wait() throws InterruptedException {
        wait(0);
    }

    /** Green-thread timers count whole milliseconds, so any nanos round the wait up by one. */
    public final void wait(long timeout, int nanos) throws InterruptedException {
        if (nanos > 0) {
            wait(timeout + 1);
        } else {
            wait(timeout);
        }
    }

    public boolean equals(Object other) {
        return this == other;
    }

    public String toString() {
        return getClass().getName() + "@" + Integer.toHexString(hashCode());
    }
}
