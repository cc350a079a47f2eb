package javax.microedition.lcdui;

/** Drawing state over an int[] ARGB surface; the natives do the pixel work. */
public class Graphics {
    public static final int HCENTER = 1;
    public static final int VCENTER = 2;
    public static final int LEFT = 4;
    public static final int RIGHT = 8;
    public static final int TOP = 16;
    public static final int BOTTOM = 32;
    public static final int BASELINE = 64;
    public static final int SOLID = 0;
    public static final int DOTTED = 1;

    final int[] pixels;
    final int width;
    final int height;
    int tx, ty;
    int cx, cy, cw, ch;
    int color;
    int stroke;
    Font font;

    Graphics(int[] pixels, int width, int height) {
        this.pixels = pixels;
        this.width = width;
        this.height = height;
        reset();
    }

    void reset() {
        tx = 0;
        ty = 0;
        cx = 0;
        cy = 0;
        cw = width;
        ch = height;
        color = 0xFF000000;
        stroke = SOLID;
        font = Font.getDefaultFont();
    }
}
