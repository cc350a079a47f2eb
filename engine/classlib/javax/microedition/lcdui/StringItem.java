package javax.microedition.lcdui;

/** A label and a text; the font is kept for the game but is used neither for drawing nor publishing. */
public class StringItem extends Item {
    String text;
    int appearance;
    Font font;

    public StringItem(String label, String text) {
        this(label, text, PLAIN);
    }

    public StringItem(String label, String text, int appearanceMode) {
        super(label);
        this.text = text;
        this.appearance = appearanceMode;
    }

    public String getText() { return text; }

    public void setText(String text) {
        this.text = text;
        repaint();
    }

    public int getAppearanceMode() { return appearance; }

    public Font getFont() { return font != null ? font : Font.getDefaultFont(); }

    public void setFont(Font font) { this.font = font; }
}
