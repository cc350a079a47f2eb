package java.lang;

import java.io.IOException;

/**
 * The one Runtime of the machine. Shutdown hooks are not started as threads:
 * exit runs them one after another on the calling thread, then halts.
 */
public class Runtime {
    private static final Runtime current = new Runtime();

    private Thread[] hooks = new Thread[0];

    private Runtime() {
    }

    public static Runtime getRuntime() {
        return current;
    }

    public native long freeMemory();

    public native long totalMemory();

    public native void gc();

    private native void exit0(int status);

    public void exit(int status) {
        runShutdownHooks();
        exit0(status);
    }

    public synchronized void addShutdownHook(Thread hook) {
        if (hook == null) {
            throw new NullPointerException();
        }
        Thread[] grown = new Thread[hooks.length + 1];
        System.arraycopy(hooks, 0, grown, 0, hooks.length);
        grown[hooks.length] = hook;
        hooks = grown;
    }

    public synchronized boolean removeShutdownHook(Thread hook) {
        for (int i = 0; i < hooks.length; i++) {
            if (hooks[i] == hook) {
                Thread[] shrunk = new Thread[hooks.length - 1];
                System.arraycopy(hooks, 0, shrunk, 0, i);
                System.arraycopy(hooks, i + 1, shrunk, i, hooks.length - i - 1);
                hooks = shrunk;
                return true;
            }
        }
        return false;
    }

    private synchronized Thread[] takeHooks() {
        Thread[] taken = hooks;
        hooks = new Thread[0];
        return taken;
    }

    /** A failing hook is reported and the next one still runs. Also run by the MIDlet launcher when a game is ended from outside. */
    public void runShutdownHooks() {
        Thread[] taken = takeHooks();
        for (int i = 0; i < taken.length; i++) {
            try {
                taken[i].run();
            } catch (Throwable t) {
                t.printStackTrace();
            }
        }
    }

    public int availableProcessors() {
        return 1;
    }

    public long maxMemory() {
        return totalMemory();
    }

    public Process exec(String command) throws IOException {
        throw new IOException("Cannot run program \"" + command + "\"");
    }

    public Process exec(String[] command) throws IOException {
        throw new IOException("Cannot run program");
    }
}
