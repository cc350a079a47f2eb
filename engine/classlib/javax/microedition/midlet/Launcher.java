package javax.microedition.midlet;

import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.VqxEventLoop;
import vqx.vm.Midp;

/**
 * Runs one MIDlet: made on the "main" thread, started on a thread of its own (the event loop
 * waits for startApp at most START_WAIT_MS), then the event loop runs on "main". The session
 * calls shutdown in a thread of its own when it ends the game from outside.
 */
public final class Launcher {
    public static final int START_WAIT_MS = 5000;

    static MIDlet current;

    private Launcher() {
    }

    /**
     * The MIDlet's class. One that is there but cannot load ends the game with the loader's
     * own error, whose text says why, rather than only "not found".
     */
    private static Class midletClass(String name) throws ClassNotFoundException {
        try {
            return Class.forName(name);
        } catch (ClassNotFoundException e) {
            if (e.getCause() instanceof LinkageError) {
                throw (LinkageError) e.getCause();
            }
            throw e;
        }
    }

    public static void main(String[] args) throws Exception {
        final MIDlet midlet = (MIDlet) midletClass(args[0]).newInstance();
        current = midlet;
        Thread starter = new Thread(new Runnable() {
            public void run() {
                try {
                    midlet.startApp();
                } catch (Throwable t) {
                    t.printStackTrace();
                    // A game that failed after showing a screen keeps running with it.
                    if (Display.getDisplay(midlet).getCurrent() == null) {
                        Midp.startFailed(String.valueOf(t));
                    }
                }
            }
        });
        starter.start();
        starter.join(START_WAIT_MS);
        VqxEventLoop.run();
    }

    static void destroyed(MIDlet midlet) {
        if (current == midlet) {
            current = null;
        }
    }

    public static void shutdown() {
        MIDlet midlet = current;
        current = null;
        if (midlet != null) {
            try {
                midlet.destroyApp(true);
            } catch (Throwable t) {
                t.printStackTrace();
            }
        }
        Runtime.getRuntime().runShutdownHooks();
    }
}
