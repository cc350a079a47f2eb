package javax.microedition.lcdui;

/** The Java event loop, entered by the launcher on the MIDlet's main thread; never returns. */
public final class VqxEventLoop {
    private VqxEventLoop() {}

    public static void run() {
        Display.loop();
    }
}
