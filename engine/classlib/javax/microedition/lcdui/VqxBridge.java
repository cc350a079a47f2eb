package javax.microedition.lcdui;

/**
 * Pass-throughs to package-private state of Canvas, Graphics and Image for the library's own
 * classes outside this package (the game layers and the Nokia UI classes).
 */
public final class VqxBridge {
    private VqxBridge() {}

    /** The held keys or-ed with the keys pressed since the last call; clears the latch. */
    public static int keyStates(Canvas c) {
        int states = c.keyStates | c.keyLatch;
        c.keyLatch = 0;
        return states;
    }

    /** A game canvas's buffer onto the screen, without its paint. */
    public static void flush(Canvas c, Image buffer) {
        Display.flush(c, buffer);
    }

    public static void suppressGameKeys(Canvas c, boolean suppress) {
        c.suppressGameKeys = suppress;
    }

    public static int[] pixels(Graphics g) { return g.surface(); }

    public static int surfaceWidth(Graphics g) { return g.surfaceWidth(); }

    public static int surfaceHeight(Graphics g) { return g.surfaceHeight(); }

    public static int argb(Graphics g) { return g.argb(); }

    public static void setARGB(Graphics g, int argb) { g.setARGB(argb); }

    public static int[] pixels(Image image) { return image.pixels; }

    /** An image over the given array, neither copied nor checked. */
    public static Image wrap(int width, int height, int[] pixels, boolean mutable) {
        return Image.raw(width, height, pixels, mutable);
    }
}
