package javax.microedition.lcdui;

/** A font: a pixel height and a bold flag over the two embedded faces. */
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

    private Font(int face, int style, int size) {
        this.face = face;
        this.style = style;
        this.size = size;
        this.height = size == SIZE_SMALL ? 13 : size == SIZE_LARGE ? 20 : 16;
    }

    public static Font getDefaultFont() {
        if (defaultFont == null) defaultFont = new Font(FACE_SYSTEM, STYLE_PLAIN, SIZE_MEDIUM);
        return defaultFont;
    }

    public static Font getFont(int face, int style, int size) { return new Font(face, style, size); }

    public int getFace() { return face; }
    public int getStyle() { return style; }
    public int getSize() { return size; }
    public int getHeight() { return height; }
    public boolean isBold() { return (style & STYLE_BOLD) != 0; }
    public int getBaselinePosition() {
        if (baseline < 0) baseline = baseline(height, style & STYLE_BOLD);
        return baseline;
    }
    public int stringWidth(String s) { return measure(s, height, style & STYLE_BOLD); }

    private static native int measure(String s, int height, int bold);
    private static native int baseline(int height, int bold);
}
