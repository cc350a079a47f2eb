package javax.microedition.lcdui;

/**
 * Stand-in for the built-in screen painter and publisher until the screens exist: screens are
 * painted as a black frame and receive no input, and nothing is announced to the host.
 */
final class ScreenUi {
    private ScreenUi() {}

    static void reset() {}

    static void screenChanged(int kind, String title) {}

    static void withdraw() {}

    static void publish(Screen s) {}

    static void backdrop(Screen s, Graphics g, int width, int height) {
        paint(s, g, width, height);
    }

    static void paint(Screen s, Graphics g, int width, int height) {
        g.setColor(0);
        g.fillRect(0, 0, width, height);
    }

    static void key(Screen s, int keyCode, boolean repeated) {}

    static void pointer(Screen s, int code, int x, int y) {}

    static void action(Screen s, int action, int first, int second) {}
}
