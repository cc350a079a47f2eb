package javax.microedition.lcdui;

/**
 * A font: a pixel height and a bold flag over the two embedded faces. Face, italic and
 * underline are kept and reported only (Graphics draws the underline itself); the size
 * constant picks the height. Immutable apart from the lazily cached baseline.
 */
public final class Font {
    public static final int STYLE_PLAIN = 0;
    public static final int STYLE_BOLD = 1;
    public static final int STYLE_ITALIC = 2;
    public static final int STYLE_UNDERLINED = 4;
    public static final int SIZE_SMALL = 8;
    public static final int SIZE_MEDIUM = 0;
    public static final int SIZE_LARGE = 16;
    public static final int FACE_SYSTEM = 0;
    public static final int FACE_MONOSPACE = 32;
    public static final int FACE_PROPORTIONAL = 64;
    public static final int FONT_STATIC_TEXT = 0;
    public static final int FONT_INPUT_TEXT = 1;

    private static Font defaultFont;
    private final int face;
    private final int style;
    private final int size;
    private final int height;
    private int baseline = -1;

    private Font(int face, int style, int size, int height) {
        this.face = face;
        this.style = style;
        this.size = size;
        this.height = height;
    }

    static int heightOf(int size) {
        if (size == SIZE_SMALL) return 13;
        if (size == SIZE_LARGE) return 20;
        return 16;
    }

    public static Font getDefaultFont() {
        if (defaultFont == null) defaultFont = new Font(FACE_SYSTEM, STYLE_PLAIN, SIZE_MEDIUM, 16);
        return defaultFont;
    }

    public static Font getFont(int fontSpecifier) {
        if (fontSpecifier != FONT_STATIC_TEXT && fontSpecifier != FONT_INPUT_TEXT) {
            throw new IllegalArgumentException();
        }
        return getDefaultFont();
    }

    /** Nothing is validated or cached: equal arguments give distinct fonts, except all zero. */
    public static Font getFont(int face, int style, int size) {
        if (face == 0 && style == 0 && size == 0) return getDefaultFont();
        return new Font(face, style, size, heightOf(size));
    }

    /** A font of any pixel height (at least 8), for the built-in screens' painter. */
    static Font ofHeight(int height, int style) {
        return new Font(FACE_SYSTEM, style, SIZE_MEDIUM, Math.max(8, height));
    }

    public int getFace() { return face; }
    public int getStyle() { return style; }
    public int getSize() { return size; }
    public int getHeight() { return height; }
    public boolean isPlain() { return style == STYLE_PLAIN; }
    public boolean isBold() { return (style & STYLE_BOLD) != 0; }
    public boolean isItalic() { return (style & STYLE_ITALIC) != 0; }
    public boolean isUnderlined() { return (style & STYLE_UNDERLINED) != 0; }

    public int getBaselinePosition() {
        if (baseline < 0) baseline = baseline(height, style);
        return baseline;
    }

    public int charWidth(char c) { return measure(String.valueOf(c), height, style); }

    public int charsWidth(char[] ch, int offset, int length) {
        // Written so that offset + length cannot wrap past the check.
        if (offset < 0 || length < 0 || length > ch.length - offset) {
            throw new ArrayIndexOutOfBoundsException();
        }
        return measure(new String(ch, offset, length), height, style);
    }

    /** A null string measures 0. */
    public int stringWidth(String str) { return measure(str, height, style); }

    public int substringWidth(String str, int offset, int len) {
        return measure(str.substring(offset, offset + len), height, style);
    }

    private static native int measure(String s, int height, int style);
    private static native int baseline(int height, int style);
}
