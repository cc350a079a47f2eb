package com.nokia.mid.ui;

import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import javax.microedition.lcdui.VqxBridge;

/**
 * The direct drawing API over a MIDP Graphics, in Java only: colours with alpha go through the
 * Graphics' own colour (restored after each shape), manipulations become MIDP transforms, and
 * every pixel format is converted to and from the surfaces' ARGB ints. Conversions always work
 * on a new array, so the game's arrays are never changed by drawing.
 */
final class DirectGraphicsImpl implements DirectGraphics {
    private static final int TRANS_NONE = 0;
    private static final int TRANS_MIRROR_ROT180 = 1;
    private static final int TRANS_MIRROR = 2;
    private static final int TRANS_ROT180 = 3;
    private static final int TRANS_MIRROR_ROT270 = 4;
    private static final int TRANS_ROT90 = 5;
    private static final int TRANS_ROT270 = 6;
    private static final int TRANS_MIRROR_ROT90 = 7;

    private final Graphics g;

    DirectGraphicsImpl(Graphics g) {
        this.g = g;
    }

    public void setARGBColor(int argbColor) {
        VqxBridge.setARGB(g, argbColor);
    }

    public int getAlphaComponent() {
        return VqxBridge.argb(g) >>> 24;
    }

    public int getNativePixelFormat() {
        return TYPE_USHORT_4444_ARGB;
    }

    /** The API rotates counter-clockwise and MIDP clockwise; both flips make a half turn. */
    static int transform(int manipulation) {
        boolean flipH = (manipulation & FLIP_HORIZONTAL) != 0;
        boolean flipV = (manipulation & FLIP_VERTICAL) != 0;
        int rotation = manipulation & ~(FLIP_HORIZONTAL | FLIP_VERTICAL);
        if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
            throw new IllegalArgumentException();
        }
        int r = (360 - rotation) % 360;
        boolean mirror = flipH != flipV;
        if (flipV) r = (r + 180) % 360;
        if (!mirror) {
            return r == 90 ? TRANS_ROT90 : r == 180 ? TRANS_ROT180 : r == 270 ? TRANS_ROT270 : TRANS_NONE;
        }
        return r == 90 ? TRANS_MIRROR_ROT90 : r == 180 ? TRANS_MIRROR_ROT180 : r == 270 ? TRANS_MIRROR_ROT270
                : TRANS_MIRROR;
    }

    public void drawImage(Image img, int x, int y, int anchor, int manipulation) {
        if (img == null) throw new NullPointerException();
        g.drawRegion(img, 0, 0, img.getWidth(), img.getHeight(), transform(manipulation), x, y, anchor);
    }

    public void drawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int argbColor) {
        int old = VqxBridge.argb(g);
        VqxBridge.setARGB(g, argbColor);
        try {
            g.drawLine(x1, y1, x2, y2);
            g.drawLine(x2, y2, x3, y3);
            g.drawLine(x3, y3, x1, y1);
        } finally {
            VqxBridge.setARGB(g, old);
        }
    }

    public void fillTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int argbColor) {
        int old = VqxBridge.argb(g);
        VqxBridge.setARGB(g, argbColor);
        try {
            g.fillTriangle(x1, y1, x2, y2, x3, y3);
        } finally {
            VqxBridge.setARGB(g, old);
        }
    }

    public void drawPolygon(int[] xPoints, int xOffset, int[] yPoints, int yOffset, int nPoints, int argbColor) {
        if (nPoints < 1) return;
        int old = VqxBridge.argb(g);
        VqxBridge.setARGB(g, argbColor);
        try {
            for (int i = 0; i < nPoints; i++) {
                int j = (i + 1) % nPoints;
                g.drawLine(xPoints[xOffset + i], yPoints[yOffset + i], xPoints[xOffset + j], yPoints[yOffset + j]);
            }
        } finally {
            VqxBridge.setARGB(g, old);
        }
    }

    public void fillPolygon(int[] xPoints, int xOffset, int[] yPoints, int yOffset, int nPoints, int argbColor) {
        if (nPoints < 3) return;
        int ymin = yPoints[yOffset];
        int ymax = ymin;
        for (int i = 1; i < nPoints; i++) {
            int y = yPoints[yOffset + i];
            if (y < ymin) ymin = y;
            if (y > ymax) ymax = y;
        }
        // Scan lines outside the clip would draw nothing; skipping them bounds the work by the
        // clip's height whatever coordinates the game passes.
        long clipTop = g.getClipY();
        long clipBottom = clipTop + g.getClipHeight() - 1;
        if (clipBottom < clipTop) return;
        if (ymin < clipTop) ymin = (int) clipTop;
        if (ymax > clipBottom) ymax = (int) clipBottom;
        if (ymin > ymax) return;
        int[] xs = new int[nPoints];
        int old = VqxBridge.argb(g);
        VqxBridge.setARGB(g, argbColor);
        try {
            for (int y = ymin; ; y++) {
                int count = 0;
                for (int i = 0; i < nPoints; i++) {
                    int j = (i + 1) % nPoints;
                    int xi = xPoints[xOffset + i];
                    int yi = yPoints[yOffset + i];
                    int xj = xPoints[xOffset + j];
                    int yj = yPoints[yOffset + j];
                    if ((yi <= y && yj > y) || (yj <= y && yi > y)) {
                        xs[count++] = xi + (y - yi) * (xj - xi) / (yj - yi);
                    }
                }
                for (int k = 1; k < count; k++) {
                    int v = xs[k];
                    int m = k - 1;
                    while (m >= 0 && xs[m] > v) {
                        xs[m + 1] = xs[m];
                        m--;
                    }
                    xs[m + 1] = v;
                }
                for (int k = 0; k + 1 < count; k += 2) {
                    if (xs[k + 1] > xs[k]) g.fillRect(xs[k], y, xs[k + 1] - xs[k], 1);
                }
                if (y == ymax) break;
            }
        } finally {
            VqxBridge.setARGB(g, old);
        }
    }

    public void drawPixels(int[] pixels, boolean transparency, int offset, int scanlength, int x, int y, int width,
            int height, int manipulation, int format) {
        if (pixels == null) throw new NullPointerException();
        if (format != TYPE_INT_888_RGB && format != TYPE_INT_8888_ARGB) throw new IllegalArgumentException();
        if (width <= 0 || height <= 0) return;
        boolean alpha = transparency && format == TYPE_INT_8888_ARGB;
        int[] argb = new int[width * height];
        for (int r = 0; r < height; r++) {
            for (int c = 0; c < width; c++) {
                int v = pixels[offset + r * scanlength + c];
                argb[r * width + c] = alpha ? v : v | 0xFF000000;
            }
        }
        blit(argb, x, y, width, height, manipulation, alpha);
    }

    public void drawPixels(short[] pixels, boolean transparency, int offset, int scanlength, int x, int y, int width,
            int height, int manipulation, int format) {
        if (pixels == null) throw new NullPointerException();
        if (width <= 0 || height <= 0) return;
        if (format != TYPE_USHORT_4444_ARGB && format != TYPE_USHORT_444_RGB && format != TYPE_USHORT_565_RGB
                && format != TYPE_USHORT_555_RGB && format != TYPE_USHORT_1555_ARGB) {
            throw new IllegalArgumentException();
        }
        int[] argb = new int[width * height];
        for (int r = 0; r < height; r++) {
            for (int c = 0; c < width; c++) {
                argb[r * width + c] = fromShort(pixels[offset + r * scanlength + c] & 0xFFFF, format, transparency);
            }
        }
        boolean alpha = transparency && (format == TYPE_USHORT_4444_ARGB || format == TYPE_USHORT_1555_ARGB);
        blit(argb, x, y, width, height, manipulation, alpha);
    }

    public void drawPixels(byte[] pixels, byte[] transparencyMask, int offset, int scanlength, int x, int y,
            int width, int height, int manipulation, int format) {
        if (pixels == null) throw new NullPointerException();
        if (width <= 0 || height <= 0) return;
        boolean bits = format == TYPE_BYTE_1_GRAY || format == TYPE_BYTE_1_GRAY_VERTICAL;
        if (!bits && format != TYPE_BYTE_2_GRAY && format != TYPE_BYTE_4_GRAY && format != TYPE_BYTE_8_GRAY
                && format != TYPE_BYTE_332_RGB) {
            throw new IllegalArgumentException();
        }
        boolean masked = transparencyMask != null;
        int[] argb = new int[width * height];
        for (int r = 0; r < height; r++) {
            for (int c = 0; c < width; c++) {
                int v;
                boolean visible;
                if (bits) {
                    v = bit(pixels, format, offset, scanlength, r, c) ? 0xFF000000 : 0xFFFFFFFF;
                    visible = !masked || bit(transparencyMask, format, offset, scanlength, r, c);
                } else {
                    int at = offset + r * scanlength + c;
                    v = fromByte(pixels[at] & 0xFF, format);
                    visible = !masked || transparencyMask[at] != 0;
                }
                argb[r * width + c] = visible ? v : v & 0x00FFFFFF;
            }
        }
        blit(argb, x, y, width, height, manipulation, masked);
    }

    public void getPixels(int[] pixels, int offset, int scanlength, int x, int y, int width, int height,
            int format) {
        if (format != TYPE_INT_888_RGB && format != TYPE_INT_8888_ARGB) throw new IllegalArgumentException();
        if (pixels == null) throw new NullPointerException();
        for (int r = 0; r < height; r++) {
            for (int c = 0; c < width; c++) {
                int v = pixelAt(x + c, y + r);
                pixels[offset + r * scanlength + c] = format == TYPE_INT_888_RGB ? v & 0x00FFFFFF : v;
            }
        }
    }

    public void getPixels(short[] pixels, int offset, int scanlength, int x, int y, int width, int height,
            int format) {
        if (pixels == null) throw new NullPointerException();
        for (int r = 0; r < height; r++) {
            for (int c = 0; c < width; c++) {
                pixels[offset + r * scanlength + c] = (short) toShort(pixelAt(x + c, y + r), format);
            }
        }
    }

    public void getPixels(byte[] pixels, byte[] transparencyMask, int offset, int scanlength, int x, int y,
            int width, int height, int format) {
        if (pixels == null) throw new NullPointerException();
        for (int r = 0; r < height; r++) {
            for (int c = 0; c < width; c++) {
                int v = pixelAt(x + c, y + r);
                int red = (v >> 16) & 0xFF;
                int green = (v >> 8) & 0xFF;
                int blue = v & 0xFF;
                boolean opaque = (v >>> 24) != 0;
                int p = offset + r * scanlength + c;
                if (format == TYPE_BYTE_1_GRAY) {
                    int grey = (red * 30 + green * 59 + blue * 11) / 100;
                    setBit(pixels, p, grey < 128);
                    if (transparencyMask != null) setBit(transparencyMask, p, opaque);
                } else if (format == TYPE_BYTE_8_GRAY || format == TYPE_BYTE_332_RGB) {
                    int value = format == TYPE_BYTE_8_GRAY ? (red * 30 + green * 59 + blue * 11) / 100
                            : (red >> 5) << 5 | (green >> 5) << 2 | (blue >> 6);
                    pixels[p] = (byte) value;
                    if (transparencyMask != null) transparencyMask[p] = (byte) (opaque ? 255 : 0);
                } else {
                    throw new IllegalArgumentException();
                }
            }
        }
    }

    /** Draws converted ARGB values; a manipulated block goes through an image over the array. */
    private void blit(int[] argb, int x, int y, int width, int height, int manipulation, boolean alpha) {
        int t = transform(manipulation);
        if (t == TRANS_NONE) {
            g.drawRGB(argb, 0, width, x, y, width, height, alpha);
            return;
        }
        if (!alpha) {
            for (int i = 0; i < argb.length; i++) argb[i] |= 0xFF000000;
        }
        Image image = VqxBridge.wrap(width, height, argb, false);
        g.drawRegion(image, 0, 0, width, height, t, x, y, Graphics.TOP | Graphics.LEFT);
    }

    /** A surface pixel at untranslated coordinates; 0 off the surface. The clip is not applied. */
    private int pixelAt(int x, int y) {
        int px = x + g.getTranslateX();
        int py = y + g.getTranslateY();
        int w = VqxBridge.surfaceWidth(g);
        int h = VqxBridge.surfaceHeight(g);
        if (px < 0 || py < 0 || px >= w || py >= h) return 0;
        int[] surface = VqxBridge.pixels(g);
        int at = py * w + px;
        return at < surface.length ? surface[at] : 0;
    }

    /** A bit of a one-bit format; bits outside the array read as clear. */
    private static boolean bit(byte[] data, int format, int offset, int scanlength, int row, int column) {
        int at;
        int shift;
        if (format == TYPE_BYTE_1_GRAY) {
            int p = offset + row * scanlength + column;
            if (p < 0) return false;
            at = p >> 3;
            shift = 7 - (p & 7);
        } else {
            at = offset + (row >> 3) * scanlength + column;
            shift = row & 7;
        }
        if (at < 0 || at >= data.length) return false;
        return ((data[at] >> shift) & 1) != 0;
    }

    /** Writes bit p, most significant first; a negative p reaches a negative index and throws. */
    private static void setBit(byte[] data, int p, boolean on) {
        int at = p >> 3;
        int mask = 0x80 >> (p & 7);
        data[at] = (byte) (on ? data[at] | mask : data[at] & ~mask);
    }

    private static int fromByte(int v, int format) {
        if (format == TYPE_BYTE_332_RGB) {
            int red = (v >> 5) & 7;
            int green = (v >> 2) & 7;
            int blue = v & 3;
            return 0xFF000000 | (red * 255 / 7) << 16 | (green * 255 / 7) << 8 | (blue * 255 / 3);
        }
        int grey = format == TYPE_BYTE_8_GRAY ? v : format == TYPE_BYTE_4_GRAY ? (v & 15) * 17 : (v & 3) * 85;
        return 0xFF000000 | grey << 16 | grey << 8 | grey;
    }

    private static int fromShort(int v, int format, boolean transparency) {
        int a = 255;
        int r;
        int gr;
        int b;
        if (format == TYPE_USHORT_4444_ARGB || format == TYPE_USHORT_444_RGB) {
            if (format == TYPE_USHORT_4444_ARGB && transparency) a = ((v >> 12) & 15) * 17;
            r = ((v >> 8) & 15) * 17;
            gr = ((v >> 4) & 15) * 17;
            b = (v & 15) * 17;
        } else if (format == TYPE_USHORT_565_RGB) {
            r = ((v >> 11) & 31) * 255 / 31;
            gr = ((v >> 5) & 63) * 255 / 63;
            b = (v & 31) * 255 / 31;
        } else {
            r = ((v >> 10) & 31) * 255 / 31;
            gr = ((v >> 5) & 31) * 255 / 31;
            b = (v & 31) * 255 / 31;
            if (format == TYPE_USHORT_1555_ARGB && transparency && (v & 0x8000) == 0) a = 0;
        }
        return a << 24 | r << 16 | gr << 8 | b;
    }

    private static int toShort(int v, int format) {
        int a = (v >>> 24) & 0xFF;
        int r = (v >> 16) & 0xFF;
        int gr = (v >> 8) & 0xFF;
        int b = v & 0xFF;
        switch (format) {
            case TYPE_USHORT_4444_ARGB: return (a >> 4) << 12 | (r >> 4) << 8 | (gr >> 4) << 4 | (b >> 4);
            case TYPE_USHORT_444_RGB: return (r >> 4) << 8 | (gr >> 4) << 4 | (b >> 4);
            case TYPE_USHORT_565_RGB: return (r >> 3) << 11 | (gr >> 2) << 5 | (b >> 3);
            case TYPE_USHORT_555_RGB: return (r >> 3) << 10 | (gr >> 3) << 5 | (b >> 3);
            case TYPE_USHORT_1555_ARGB: return (a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (gr >> 3) << 5 | (b >> 3);
            default: throw new IllegalArgumentException();
        }
    }
}
