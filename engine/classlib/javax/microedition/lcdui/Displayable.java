package javax.microedition.lcdui;

import java.util.Vector;

/**
 * Something the display can show. Every change that affects what is shown goes through
 * Display.changed, which asks for at most one outstanding repaint. knownWidth/knownHeight are
 * the frame size this displayable was last told about through sizeChanged; getWidth/getHeight
 * always report the frame's current size.
 */
public abstract class Displayable {
    String title;
    Ticker ticker;
    final Vector<Command> commands = new Vector<Command>();
    CommandListener listener;
    int knownWidth;
    int knownHeight;

    Displayable() {
        Display.init();
        knownWidth = Display.width;
        knownHeight = Display.height;
    }

    public String getTitle() { return title; }

    public void setTitle(String s) {
        title = s;
        Display.changed(this);
    }

    public Ticker getTicker() { return ticker; }

    public void setTicker(Ticker ticker) {
        this.ticker = ticker;
        Display.changed(this);
    }

    public boolean isShown() { return Display.current == this; }

    public void addCommand(Command c) {
        if (c == null) throw new NullPointerException();
        synchronized (commands) {
            if (!commands.contains(c)) commands.addElement(c);
        }
        Display.changed(this);
    }

    public void removeCommand(Command c) {
        commands.removeElement(c);
        Display.changed(this);
    }

    public void setCommandListener(CommandListener l) { listener = l; }

    public int getWidth() {
        Display.init();
        return Display.width;
    }

    public int getHeight() {
        Display.init();
        return Display.height;
    }

    protected void sizeChanged(int w, int h) {}

    /** Tells the displayable the frame size when it differs from the size it last heard of. */
    void notifySize() {
        int w = Display.width;
        int h = Display.height;
        if (knownWidth == w && knownHeight == h) return;
        knownWidth = w;
        knownHeight = h;
        try {
            sizeChanged(w, h);
        } catch (Throwable t) {
            t.printStackTrace();
        }
    }
}
