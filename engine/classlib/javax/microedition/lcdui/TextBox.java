package javax.microedition.lcdui;

/**
 * A screen holding one editable text. The text is never null and never longer than maxSize: a
 * longer text is cut, without an error. The constraints are kept for the editor and the host;
 * the text is never checked against them. The caret is always at the end.
 */
public class TextBox extends Screen {
    String text = "";
    int maxSize;
    int constraints;

    public TextBox(String title, String text, int maxSize, int constraints) {
        if (maxSize <= 0) throw new IllegalArgumentException();
        this.title = title;
        this.maxSize = maxSize;
        this.constraints = constraints;
        setString(text);
    }

    public String getString() { return text; }

    public void setString(String s) {
        if (s == null) s = "";
        if (s.length() > maxSize) s = s.substring(0, maxSize);
        text = s;
        Display.changed(this);
    }

    public int getChars(char[] data) {
        String t = text;
        if (data.length < t.length()) throw new ArrayIndexOutOfBoundsException();
        t.getChars(0, t.length(), data, 0);
        return t.length();
    }

    public void setChars(char[] data, int offset, int length) {
        setString(data == null ? "" : chars(data, offset, length));
    }

    public void insert(String src, int position) {
        setString(joined(text, src, position));
    }

    public void insert(char[] data, int offset, int length, int position) {
        if (data == null) throw new NullPointerException();
        insert(chars(data, offset, length), position);
    }

    public void delete(int offset, int length) {
        setString(without(text, offset, length));
    }

    public int getMaxSize() { return maxSize; }

    public int setMaxSize(int maxSize) {
        if (maxSize <= 0) throw new IllegalArgumentException();
        this.maxSize = maxSize;
        setString(text);
        return maxSize;
    }

    public int size() { return text.length(); }

    public int getCaretPosition() { return text.length(); }

    public void setConstraints(int constraints) {
        this.constraints = constraints;
        Display.changed(this);
    }

    public int getConstraints() { return constraints; }

    public void setInitialInputMode(String characterSubset) {}

    /** The chars of data[offset, offset + length), checked before any is read. */
    static String chars(char[] data, int offset, int length) {
        if (offset < 0 || length < 0 || offset > data.length || length > data.length - offset) {
            throw new ArrayIndexOutOfBoundsException();
        }
        return new String(data, offset, length);
    }

    /** text with src put in at position, which is first brought into 0..length. */
    static String joined(String text, String src, int position) {
        if (src == null) throw new NullPointerException();
        int at = Math.max(0, Math.min(position, text.length()));
        return text.substring(0, at) + src + text.substring(at);
    }

    /** text without the range [offset, offset + length), which must lie inside it. */
    static String without(String text, int offset, int length) {
        if (offset < 0 || length < 0 || offset > text.length() || length > text.length() - offset) {
            throw new StringIndexOutOfBoundsException();
        }
        return text.substring(0, offset) + text.substring(offset + length);
    }
}
