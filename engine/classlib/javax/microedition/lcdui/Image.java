package javax.microedition.lcdui;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;

import vqx.vm.Midp;

/**
 * An image: ARGB pixels, row after row, with its size, in the same format as every drawing
 * surface. Every image this class makes holds exactly width * height pixels; sizes are
 * multiplied in long, so a product beyond an int array's reach never allocates a short array.
 * Only mutable images hand out a Graphics; every copy and every decoded image is immutable.
 */
public class Image {
    int[] pixels;
    int uiId;
    int width;
    int height;
    final boolean mutable;

    Image(int width, int height, int[] pixels, boolean mutable) {
        this.width = width;
        this.height = height;
        this.pixels = pixels;
        this.mutable = mutable;
    }

    /** An image over the given array, neither copied nor checked. */
    static Image raw(int width, int height, int[] pixels, boolean mutable) {
        return new Image(width, height, pixels, mutable);
    }

    /** A new immutable image of the decoded data, or null when it does not decode. */
    static Image decodeImage(byte[] data, int offset, int length) {
        int[] size = new int[2];
        int[] decoded = decode(data, offset, length, size);
        if (decoded == null) return null;
        return new Image(size[0], size[1], decoded, false);
    }

    private static native int[] decode(byte[] data, int offset, int length, int[] size);

    private static int pixelCount(int width, int height) {
        long n = (long) width * height;
        if (n > Integer.MAX_VALUE) throw new OutOfMemoryError();
        return (int) n;
    }

    public static Image createImage(int width, int height) {
        if (width <= 0 || height <= 0) throw new IllegalArgumentException();
        int[] px = new int[pixelCount(width, height)];
        for (int i = 0; i < px.length; i++) px[i] = 0xFFFFFFFF;
        return new Image(width, height, px, true);
    }

    public static Image createImage(Image source) {
        if (!source.mutable) return source;
        int[] px = new int[pixelCount(source.width, source.height)];
        int[] from = source.pixels;
        if (from != null) System.arraycopy(from, 0, px, 0, Math.min(px.length, from.length));
        return new Image(source.width, source.height, px, false);
    }

    public static Image createImage(String name) throws IOException {
        if (name == null) throw new NullPointerException();
        byte[] data = Midp.resource(name);
        if (data == null) throw new IOException(name);
        Image image = decodeImage(data, 0, data.length);
        if (image == null) throw new IOException("bad image " + name);
        return image;
    }

    public static Image createImage(byte[] data, int offset, int length) {
        if (data == null) throw new NullPointerException();
        if (offset < 0 || length < 0 || offset > data.length - length) throw new ArrayIndexOutOfBoundsException();
        Image image = decodeImage(data, offset, length);
        if (image == null) throw new IllegalArgumentException("bad image data");
        return image;
    }

    public static Image createImage(InputStream stream) throws IOException {
        if (stream == null) throw new NullPointerException();
        ByteArrayOutputStream all = new ByteArrayOutputStream();
        byte[] chunk = new byte[4096];
        while (true) {
            int n = stream.read(chunk, 0, chunk.length);
            if (n <= 0) break;
            all.write(chunk, 0, n);
        }
        byte[] data = all.toByteArray();
        Image image = decodeImage(data, 0, data.length);
        if (image == null) throw new IOException("bad image data");
        return image;
    }

    public static Image createImage(Image image, int x, int y, int width, int height, int transform) {
        if (image == null) throw new NullPointerException();
        if (x < 0 || y < 0 || width <= 0 || height <= 0
                || (long) x + width > image.width || (long) y + height > image.height) {
            throw new IllegalArgumentException();
        }
        // The copy below would refuse the transform too; refusing it first spares the buffer.
        if (transform < 0 || transform > 7) throw new IllegalArgumentException("transform");
        boolean swap = transform >= 4;
        int w = swap ? height : width;
        int h = swap ? width : height;
        int[] px = new int[pixelCount(w, h)];
        Graphics g = new Graphics(px, w, h);
        g.drawRegion(image, x, y, width, height, transform, 0, 0, Graphics.TOP | Graphics.LEFT);
        return new Image(w, h, px, false);
    }

    public static Image createRGBImage(int[] rgb, int width, int height, boolean processAlpha) {
        if (rgb == null) throw new NullPointerException();
        if (width <= 0 || height <= 0) throw new IllegalArgumentException();
        if ((long) width * height > rgb.length) throw new ArrayIndexOutOfBoundsException();
        int n = width * height;
        int[] px = new int[n];
        System.arraycopy(rgb, 0, px, 0, n);
        if (!processAlpha) {
            for (int i = 0; i < n; i++) px[i] |= 0xFF000000;
        }
        return new Image(width, height, px, false);
    }

    public Graphics getGraphics() {
        if (!mutable) throw new IllegalStateException("immutable image");
        return new Graphics(pixels, width, height);
    }

    public int getWidth() { return width; }

    public int getHeight() { return height; }

    public boolean isMutable() { return mutable; }

    /**
     * Row r of the region goes to out[offset + r * scanlength]; a negative scan length stores
     * the rows upwards. The target index is formed in long, so it can never wrap into the array.
     */
    public void getRGB(int[] out, int offset, int scanlength, int x, int y, int width, int height) {
        if (out == null) throw new NullPointerException();
        if (x < 0 || y < 0 || (long) x + width > this.width || (long) y + height > this.height) {
            throw new IllegalArgumentException();
        }
        if (Math.abs((long) scanlength) < width) throw new IllegalArgumentException();
        for (int r = 0; r < height; r++) {
            long to = (long) offset + (long) r * scanlength;
            if (to < Integer.MIN_VALUE || to > Integer.MAX_VALUE) throw new ArrayIndexOutOfBoundsException();
            System.arraycopy(pixels, (y + r) * this.width + x, out, (int) to, width);
        }
    }
}
