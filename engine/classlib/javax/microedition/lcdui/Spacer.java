package javax.microedition.lcdui;

/** Empty room in a form; it has no label and takes no commands. */
public class Spacer extends Item {
    int minWidth;
    int minHeight;

    public Spacer(int minWidth, int minHeight) {
        super(null);
        check(minWidth, minHeight);
        this.minWidth = minWidth;
        this.minHeight = minHeight;
    }

    public void setMinimumSize(int minWidth, int minHeight) {
        check(minWidth, minHeight);
        this.minWidth = minWidth;
        this.minHeight = minHeight;
        repaint();
    }

    public int getMinimumWidth() { return minWidth; }

    public int getMinimumHeight() { return minHeight; }

    public void setLabel(String label) { throw new IllegalStateException(); }

    public void addCommand(Command cmd) { throw new IllegalStateException(); }

    public void setDefaultCommand(Command cmd) { throw new IllegalStateException(); }

    private static void check(int w, int h) {
        if (w < 0 || h < 0) throw new IllegalArgumentException();
    }
}
