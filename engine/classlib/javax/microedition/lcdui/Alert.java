package javax.microedition.lcdui;

/**
 * A message shown over another displayable until the user dismisses it or its time-out runs
 * out. Display fills next (where to return to), the frame snapshot bg/bgW/bgH taken when the
 * alert is shown, and shown, a counter that each show and dismissal raises so that an older
 * time-out timer finds it changed and does nothing. The indicator gauge is only kept.
 */
public class Alert extends Screen {
    public static final int FOREVER = -2;
    public static final Command DISMISS_COMMAND = new Command("OK", Command.OK, 0);

    private static final int DEFAULT_TIMEOUT = 2000;

    String text;
    Image image;
    AlertType type;
    int timeout = DEFAULT_TIMEOUT;
    Gauge indicator;
    Displayable next;
    int[] bg;
    int bgW;
    int bgH;
    int shown;

    public Alert(String title) {
        this(title, null, null, null);
    }

    public Alert(String title, String alertText, Image alertImage, AlertType alertType) {
        this.title = title;
        text = alertText;
        image = alertImage;
        type = alertType;
    }

    public int getDefaultTimeout() { return DEFAULT_TIMEOUT; }

    public int getTimeout() { return timeout; }

    public void setTimeout(int time) {
        if (time <= 0 && time != FOREVER) throw new IllegalArgumentException();
        timeout = time;
    }

    public AlertType getType() { return type; }

    public void setType(AlertType type) {
        this.type = type;
        Display.changed(this);
    }

    public String getString() { return text; }

    public void setString(String str) {
        text = str;
        Display.changed(this);
    }

    public Image getImage() { return image; }

    public void setImage(Image img) {
        image = img;
        Display.changed(this);
    }

    public Gauge getIndicator() { return indicator; }

    public void setIndicator(Gauge indicator) { this.indicator = indicator; }

    /**
     * The time-out ran out while this alert was current: the listener, when there is one,
     * receives the first user command (DISMISS_COMMAND when there is none); else the display
     * returns to next.
     */
    void timedOut() {
        CommandListener l = listener;
        if (l == null) {
            Display.dismissAlert(this);
            return;
        }
        Command picked = DISMISS_COMMAND;
        synchronized (commands) {
            for (int i = 0; i < commands.size(); i++) {
                Command c = commands.elementAt(i);
                if (c != DISMISS_COMMAND) {
                    picked = c;
                    break;
                }
            }
        }
        l.commandAction(picked, this);
    }
}
