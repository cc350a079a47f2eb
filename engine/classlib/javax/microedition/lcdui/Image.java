package javax.microedition.lcdui;

/** An image: ARGB pixels, row after row, with its size. */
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

    public int getWidth() { return width; }
    public int getHeight() { return height; }
    public boolean isMutable() { return mutable; }

    public Graphics getGraphics() {
        if (!mutable) throw new IllegalStateException();
        return new Graphics(pixels, width, height);
    }
}
