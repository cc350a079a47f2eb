package javax.microedition.lcdui;

/**
 * A line of text shown with a screen. The text is published as it is, not scrolled. A ticker
 * does not know the screens it is set on, so a change asks for a repaint in any case.
 */
public class Ticker {
    String text;

    public Ticker(String str) {
        if (str == null) throw new NullPointerException();
        text = str;
    }

    public String getString() { return text; }

    public void setString(String str) {
        if (str == null) throw new NullPointerException();
        text = str;
        Display.requestRepaint();
    }
}
