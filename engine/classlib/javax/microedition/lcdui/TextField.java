package javax.microedition.lcdui;

/**
 * An editable text of a form. The text is never null and never longer than maxSize: a change
 * that would make it longer is refused with IllegalArgumentException and leaves the old text.
 * The constraints are kept for the editor and the host; the text is never checked against them.
 */
public class TextField extends Item {
    public static final int ANY = 0;
    public static final int EMAILADDR = 1;
    public static final int NUMERIC = 2;
    public static final int PHONENUMBER = 3;
    public static final int URL = 4;
    public static final int DECIMAL = 5;
    public static final int PASSWORD = 0x10000;
    public static final int UNEDITABLE = 0x20000;
    public static final int SENSITIVE = 0x40000;
    public static final int NON_PREDICTIVE = 0x80000;
    public static final int INITIAL_CAPS_WORD = 0x100000;
    public static final int INITIAL_CAPS_SENTENCE = 0x200000;
    public static final int CONSTRAINT_MASK = 0xFFFF;

    String text = "";
    int maxSize;
    int constraints;

    public TextField(String label, String text, int maxSize, int constraints) {
        super(label);
        if (maxSize <= 0) throw new IllegalArgumentException();
        this.maxSize = maxSize;
        this.constraints = constraints;
        setString(text);
    }

    public String getString() { return text; }

    public void setString(String s) {
        if (s == null) s = "";
        if (s.length() > maxSize) throw new IllegalArgumentException();
        text = s;
        repaint();
    }

    public int getChars(char[] data) {
        String t = text;
        if (data.length < t.length()) throw new ArrayIndexOutOfBoundsException();
        t.getChars(0, t.length(), data, 0);
        return t.length();
    }

    public void setChars(char[] data, int offset, int length) {
        setString(data == null ? "" : TextBox.chars(data, offset, length));
    }

    public void insert(String src, int position) {
        setString(TextBox.joined(text, src, position));
    }

    public void insert(char[] data, int offset, int length, int position) {
        if (data == null) throw new NullPointerException();
        insert(TextBox.chars(data, offset, length), position);
    }

    public void delete(int offset, int length) {
        setString(TextBox.without(text, offset, length));
    }

    public int getMaxSize() { return maxSize; }

    /** A shorter maximum cuts the text; it does not refuse. */
    public int setMaxSize(int maxSize) {
        if (maxSize <= 0) throw new IllegalArgumentException();
        this.maxSize = maxSize;
        if (text.length() > maxSize) text = text.substring(0, maxSize);
        repaint();
        return maxSize;
    }

    public int size() { return text.length(); }

    public int getCaretPosition() { return text.length(); }

    public void setConstraints(int constraints) {
        this.constraints = constraints;
        repaint();
    }

    public int getConstraints() { return constraints; }

    public void setInitialInputMode(String characterSubset) {}
}
