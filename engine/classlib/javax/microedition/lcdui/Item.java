package javax.microedition.lcdui;

import java.util.Vector;

/**
 * Something a Form holds. The constructor is package-private, so only the library's own items
 * exist. An item belongs to at most one form at a time (owner); every change that affects what
 * is shown asks that form for a repaint. The command vector exists only once a command was
 * added; the default command, when set, is always one of the commands.
 */
public abstract class Item {
    public static final int LAYOUT_DEFAULT = 0;
    public static final int LAYOUT_LEFT = 1;
    public static final int LAYOUT_RIGHT = 2;
    public static final int LAYOUT_CENTER = 3;
    public static final int LAYOUT_TOP = 0x10;
    public static final int LAYOUT_BOTTOM = 0x20;
    public static final int LAYOUT_VCENTER = 0x30;
    public static final int LAYOUT_NEWLINE_BEFORE = 0x100;
    public static final int LAYOUT_NEWLINE_AFTER = 0x200;
    public static final int LAYOUT_SHRINK = 0x400;
    public static final int LAYOUT_EXPAND = 0x800;
    public static final int LAYOUT_VSHRINK = 0x1000;
    public static final int LAYOUT_VEXPAND = 0x2000;
    public static final int LAYOUT_2 = 0x4000;
    public static final int PLAIN = 0;
    public static final int HYPERLINK = 1;
    public static final int BUTTON = 2;

    String label;
    int layout;
    Form owner;
    Vector<Command> commands;
    Command defaultCommand;
    ItemCommandListener commandListener;
    int preferredWidth = -1;
    int preferredHeight = -1;

    Item(String label) {
        this.label = label;
    }

    public String getLabel() { return label; }

    public void setLabel(String label) {
        this.label = label;
        repaint();
    }

    public int getLayout() { return layout; }

    public void setLayout(int layout) {
        this.layout = layout;
        repaint();
    }

    public void addCommand(Command cmd) {
        if (cmd == null) throw new NullPointerException();
        synchronized (this) {
            if (commands == null) commands = new Vector<Command>();
            if (!commands.contains(cmd)) commands.addElement(cmd);
        }
        repaint();
    }

    public void removeCommand(Command cmd) {
        synchronized (this) {
            if (commands != null) commands.removeElement(cmd);
            if (defaultCommand == cmd) defaultCommand = null;
        }
        repaint();
    }

    public void setDefaultCommand(Command cmd) {
        defaultCommand = cmd;
        if (cmd != null) addCommand(cmd);
        else repaint();
    }

    public void setItemCommandListener(ItemCommandListener l) { commandListener = l; }

    public int getPreferredWidth() { return preferredWidth; }

    public int getPreferredHeight() { return preferredHeight; }

    public void setPreferredSize(int width, int height) {
        preferredWidth = width;
        preferredHeight = height;
    }

    public int getMinimumWidth() { return 0; }

    public int getMinimumHeight() { return 0; }

    public void notifyStateChanged() {
        Form f = owner;
        if (f == null) return;
        ItemStateListener l = f.itemListener;
        if (l != null) l.itemStateChanged(this);
    }

    /** Asks the owning form for a repaint; nothing happens unless that form is shown. */
    final void repaint() {
        Display.changed(owner);
    }
}
