package javax.microedition.lcdui;

/**
 * Drawing state over an int[] ARGB surface; the natives do the pixel work. The clip is kept in
 * surface coordinates (translation applied), and clip sums are formed in long so that a clip
 * as wide as Integer.MAX_VALUE never empties. Nothing here throws for coordinates off the
 * surface: everything is clipped.
 */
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

    // Translucent drawing for the platform's own classes; the public API is always opaque.
    void setARGB(int argb) { color = argb; }
    int argb() { return color; }
    int[] surface() { return pixels; }
    int surfaceWidth() { return width; }
    int surfaceHeight() { return height; }

    private static int toInt(long v) {
        if (v > Integer.MAX_VALUE) return Integer.MAX_VALUE;
        if (v < Integer.MIN_VALUE) return Integer.MIN_VALUE;
        return (int) v;
    }

    // w + 1 without wrapping to a negative size.
    private static int plusOne(int v) { return v == Integer.MAX_VALUE ? v : v + 1; }

    // ---- translation and clip

    public void translate(int x, int y) {
        tx += x;
        ty += y;
    }

    public int getTranslateX() { return tx; }
    public int getTranslateY() { return ty; }

    public int getClipX() { return cx - tx; }
    public int getClipY() { return cy - ty; }
    public int getClipWidth() { return cw; }
    public int getClipHeight() { return ch; }

    public void setClip(int x, int y, int w, int h) {
        long X = (long) x + tx;
        long Y = (long) y + ty;
        long nx = Math.max(X, 0L);
        long ny = Math.max(Y, 0L);
        cx = toInt(nx);
        cy = toInt(ny);
        cw = toInt(Math.max(0L, Math.min(X + w, (long) width) - nx));
        ch = toInt(Math.max(0L, Math.min(Y + h, (long) height) - ny));
    }

    public void clipRect(int x, int y, int w, int h) {
        long X = (long) x + tx;
        long Y = (long) y + ty;
        long nx = Math.max(X, (long) cx);
        long ny = Math.max(Y, (long) cy);
        long right = Math.min(X + w, (long) cx + cw);
        long bottom = Math.min(Y + h, (long) cy + ch);
        cx = toInt(nx);
        cy = toInt(ny);
        cw = toInt(Math.max(0L, right - nx));
        ch = toInt(Math.max(0L, bottom - ny));
    }

    // ---- colour, stroke and font

    public void setColor(int red, int green, int blue) {
        if (red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 || blue > 255) {
            throw new IllegalArgumentException();
        }
        color = 0xFF000000 | (red << 16) | (green << 8) | blue;
    }

    public void setColor(int rgb) { color = 0xFF000000 | rgb; }
    public int getColor() { return color & 0xFFFFFF; }
    public int getRedComponent() { return (color >> 16) & 0xFF; }
    public int getGreenComponent() { return (color >> 8) & 0xFF; }
    public int getBlueComponent() { return color & 0xFF; }
    public int getGrayScale() { return (getRedComponent() + getGreenComponent() + getBlueComponent()) / 3; }
    public void setGrayScale(int value) { setColor(value, value, value); }
    public int getDisplayColor(int color) { return color & 0xFFFFFF; }

    // The style is reported back only; every line is drawn solid.
    public void setStrokeStyle(int style) {
        if (style != SOLID && style != DOTTED) throw new IllegalArgumentException();
        stroke = style;
    }

    public int getStrokeStyle() { return stroke; }

    public void setFont(Font f) { font = f == null ? Font.getDefaultFont() : f; }
    public Font getFont() { return font; }

    // ---- shapes

    public void drawLine(int x1, int y1, int x2, int y2) {
        line(pixels, width, cx, cy, cw, ch, x1 + tx, y1 + ty, x2 + tx, y2 + ty, color);
    }

    public native void fillRect(int x, int y, int width, int height);

    public void drawRect(int x, int y, int w, int h) {
        if (w < 0 || h < 0) return;
        int X = x + tx;
        int Y = y + ty;
        int across = plusOne(w);
        fill(pixels, width, cx, cy, cw, ch, X, Y, across, 1, color);
        if (h > 0) fill(pixels, width, cx, cy, cw, ch, X, Y + h, across, 1, color);
        if (h > 1) {
            fill(pixels, width, cx, cy, cw, ch, X, Y + 1, 1, h - 1, color);
            if (w > 0) fill(pixels, width, cx, cy, cw, ch, X + w, Y + 1, 1, h - 1, color);
        }
    }

    public void drawRoundRect(int x, int y, int w, int h, int arcWidth, int arcHeight) {
        if (w < 0 || h < 0) return;
        roundRect(pixels, width, cx, cy, cw, ch, x + tx, y + ty, w, h,
                  Math.abs(arcWidth), Math.abs(arcHeight), false, color);
    }

    public void fillRoundRect(int x, int y, int w, int h, int arcWidth, int arcHeight) {
        if (w <= 0 || h <= 0) return;
        roundRect(pixels, width, cx, cy, cw, ch, x + tx, y + ty, w, h,
                  Math.abs(arcWidth), Math.abs(arcHeight), true, color);
    }

    public void drawArc(int x, int y, int w, int h, int startAngle, int arcAngle) {
        if (w < 0 || h < 0) return;
        arc(pixels, width, cx, cy, cw, ch, x + tx, y + ty, w, h, startAngle, arcAngle, false, color);
    }

    public void fillArc(int x, int y, int w, int h, int startAngle, int arcAngle) {
        if (w <= 0 || h <= 0) return;
        arc(pixels, width, cx, cy, cw, ch, x + tx, y + ty, w, h, startAngle, arcAngle, true, color);
    }

    public void fillTriangle(int x1, int y1, int x2, int y2, int x3, int y3) {
        triangle(pixels, width, cx, cy, cw, ch, x1 + tx, y1 + ty, x2 + tx, y2 + ty, x3 + tx, y3 + ty, color);
    }

    // ---- text

    public void drawString(String str, int x, int y, int anchor) {
        if (str == null) throw new NullPointerException();
        if (str.length() == 0) return;
        Font f = font;
        int h = f.getHeight();
        int w = f.stringWidth(str);
        if ((anchor & HCENTER) != 0) {
            x -= w / 2;
        } else if ((anchor & RIGHT) != 0) {
            x -= w;
        }
        if ((anchor & BASELINE) != 0) {
            y -= f.getBaselinePosition();
        } else if ((anchor & BOTTOM) != 0) {
            y -= h;
        } else if ((anchor & VCENTER) != 0) {
            y -= h / 2;
        }
        x += tx;
        y += ty;
        text(pixels, width, cx, cy, cw, ch, str, x, y, h, f.getStyle(), color);
        if ((f.getStyle() & Font.STYLE_UNDERLINED) != 0) {
            fill(pixels, width, cx, cy, cw, ch, x, y + f.getBaselinePosition() + 1, w, 1, color);
        }
    }

    public void drawSubstring(String str, int offset, int len, int x, int y, int anchor) {
        if (str == null) throw new NullPointerException();
        if (offset < 0 || len < 0 || offset > str.length() - len) throw new StringIndexOutOfBoundsException();
        drawString(str.substring(offset, offset + len), x, y, anchor);
    }

    public void drawChar(char character, int x, int y, int anchor) {
        drawString(String.valueOf(character), x, y, anchor);
    }

    public void drawChars(char[] data, int offset, int length, int x, int y, int anchor) {
        if (data == null) throw new NullPointerException();
        if (offset < 0 || length < 0 || offset > data.length - length) throw new ArrayIndexOutOfBoundsException();
        drawString(new String(data, offset, length), x, y, anchor);
    }

    // ---- images and pixel data

    public native void drawImage(Image img, int x, int y, int anchor);

    public native void drawRegion(Image src, int x_src, int y_src, int width, int height, int transform,
                                  int x_dest, int y_dest, int anchor);

    public void drawRGB(int[] rgbData, int offset, int scanlength, int x, int y, int w, int h,
                        boolean processAlpha) {
        if (rgbData == null) throw new NullPointerException();
        if (w <= 0 || h <= 0) return;
        rgb(pixels, width, cx, cy, cw, ch, rgbData, offset, scanlength, x + tx, y + ty, w, h, processAlpha);
    }

    /**
     * Only the part of the block that lands inside the clip is read and drawn, so the copy
     * costs at most the clip's size whatever region the game names; the pixels drawn are the
     * same as copying the whole block.
     */
    public void copyArea(int x_src, int y_src, int w, int h, int x_dest, int y_dest, int anchor) {
        if (w <= 0 || h <= 0) return;
        long dx = x_dest;
        long dy = y_dest;
        if ((anchor & HCENTER) != 0) {
            dx -= w / 2;
        } else if ((anchor & RIGHT) != 0) {
            dx -= w;
        }
        if ((anchor & VCENTER) != 0) {
            dy -= h / 2;
        } else if ((anchor & BOTTOM) != 0) {
            dy -= h;
        }
        dx += tx;
        dy += ty;
        long left = Math.max(dx, (long) cx);
        long top = Math.max(dy, (long) cy);
        long right = Math.min(dx + w, Math.min((long) cx + cw, (long) width));
        long bottom = Math.min(dy + h, Math.min((long) cy + ch, (long) height));
        if (left < 0) left = 0;
        if (top < 0) top = 0;
        if (left >= right || top >= bottom) return;
        int bw = (int) (right - left);
        int bh = (int) (bottom - top);
        // Source of the destination pixel (left, top).
        long sx = (long) x_src + tx + (left - dx);
        long sy = (long) y_src + ty + (top - dy);
        int[] block = new int[bw * bh];
        int rows = pixels == null ? 0 : pixels.length / Math.max(width, 1);
        for (int r = 0; r < bh; r++) {
            long py = sy + r;
            if (py < 0 || py >= rows || py >= height) continue;
            for (int c = 0; c < bw; c++) {
                long px = sx + c;
                if (px < 0 || px >= width) continue;
                block[r * bw + c] = pixels[(int) (py * width + px)];
            }
        }
        rgb(pixels, width, cx, cy, cw, ch, block, 0, bw, (int) left, (int) top, bw, bh, false);
    }

    // ---- natives: the surface and clip first, coordinates already translated

    static native void fill(int[] pixels, int width, int cx, int cy, int cw, int ch,
                            int x, int y, int w, int h, int color);

    static native void line(int[] pixels, int width, int cx, int cy, int cw, int ch,
                            int x1, int y1, int x2, int y2, int color);

    static native void triangle(int[] pixels, int width, int cx, int cy, int cw, int ch,
                                int x1, int y1, int x2, int y2, int x3, int y3, int color);

    static native void arc(int[] pixels, int width, int cx, int cy, int cw, int ch,
                           int x, int y, int w, int h, int start, int extent, boolean fill, int color);

    static native void roundRect(int[] pixels, int width, int cx, int cy, int cw, int ch,
                                 int x, int y, int w, int h, int arcWidth, int arcHeight, boolean fill, int color);

    static native void blit(int[] pixels, int width, int cx, int cy, int cw, int ch,
                            int[] source, int sourceWidth, int sx, int sy, int sw, int sh, int transform,
                            int x, int y);

    static native void rgb(int[] pixels, int width, int cx, int cy, int cw, int ch,
                           int[] data, int offset, int scan, int x, int y, int w, int h, boolean processAlpha);

    static native void text(int[] pixels, int width, int cx, int cy, int cw, int ch,
                            String s, int x, int y, int fontHeight, int fontStyle, int color);
}
