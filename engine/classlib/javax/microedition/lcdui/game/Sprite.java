package javax.microedition.lcdui.game;

import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import javax.microedition.lcdui.VqxBridge;

/**
 * An animated layer cut from an image of equal frames, drawn with one of the eight MIDP
 * transforms. The reference pixel and the collision rectangle are kept in untransformed frame
 * coordinates; the transformed collision rectangle, the layer size and the position follow
 * every change of transform or frame size, so the reference pixel never moves on screen.
 * The image is shared with the game and never copied or written.
 *
 * Collision arithmetic runs in 64 bits: positions far off the screen and collision rectangles
 * larger than the frame never wrap, and pixel scans are cut to the frames themselves (nothing
 * outside a frame is opaque), so their cost is bounded by the frame size.
 */
public class Sprite extends Layer {
    public static final int TRANS_NONE = 0;
    public static final int TRANS_ROT90 = 5;
    public static final int TRANS_ROT180 = 3;
    public static final int TRANS_ROT270 = 6;
    public static final int TRANS_MIRROR = 2;
    public static final int TRANS_MIRROR_ROT90 = 7;
    public static final int TRANS_MIRROR_ROT180 = 1;
    public static final int TRANS_MIRROR_ROT270 = 4;

    private Image image;
    private int frameW, frameH;
    private int rawFrames;
    private int framesPerRow;
    private int[] sequence;
    private boolean customSequence;
    private int seqIndex;
    private int refX, refY;
    private int collX, collY, collW, collH;
    private int transform;
    private int tCollX, tCollY, tCollW, tCollH;

    public Sprite(Image image) {
        super(widthOf(image), image.getHeight());
        checkFrames(image, width, height);
        initFrames(image, width, height);
    }

    public Sprite(Image image, int frameWidth, int frameHeight) {
        super(frameWidth, frameHeight);
        if (frameWidth < 1 || frameHeight < 1) throw new IllegalArgumentException();
        if (image == null) throw new NullPointerException();
        checkFrames(image, frameWidth, frameHeight);
        initFrames(image, frameWidth, frameHeight);
    }

    public Sprite(Sprite s) {
        super(widthOf(s), s.height);
        x = s.x;
        y = s.y;
        visible = s.visible;
        image = s.image;
        frameW = s.frameW;
        frameH = s.frameH;
        rawFrames = s.rawFrames;
        framesPerRow = s.framesPerRow;
        sequence = new int[s.sequence.length];
        System.arraycopy(s.sequence, 0, sequence, 0, sequence.length);
        customSequence = s.customSequence;
        seqIndex = s.seqIndex;
        refX = s.refX;
        refY = s.refY;
        collX = s.collX;
        collY = s.collY;
        collW = s.collW;
        collH = s.collH;
        transform = s.transform;
        tCollX = s.tCollX;
        tCollY = s.tCollY;
        tCollW = s.tCollW;
        tCollH = s.tCollH;
    }

    // The null checks run before the layer constructor reads a size.
    private static int widthOf(Image image) {
        if (image == null) throw new NullPointerException();
        return image.getWidth();
    }

    private static int widthOf(Sprite s) {
        if (s == null) throw new NullPointerException();
        return s.width;
    }

    // The image must hold at least one whole frame and be cut into frames without remainder.
    private static void checkFrames(Image image, int fw, int fh) {
        int w = image.getWidth(), h = image.getHeight();
        if (fw < 1 || fh < 1 || w < fw || h < fh || w % fw != 0 || h % fh != 0) {
            throw new IllegalArgumentException();
        }
    }

    private void initFrames(Image image, int fw, int fh) {
        this.image = image;
        frameW = fw;
        frameH = fh;
        framesPerRow = image.getWidth() / fw;
        rawFrames = framesPerRow * (image.getHeight() / fh);
        sequence = defaultSequence(rawFrames);
        customSequence = false;
        seqIndex = 0;
        collX = 0;
        collY = 0;
        collW = fw;
        collH = fh;
        transform = TRANS_NONE;
        updateGeometry();
    }

    private static int[] defaultSequence(int frames) {
        int[] seq = new int[frames];
        for (int i = 0; i < frames; i++) seq[i] = i;
        return seq;
    }

    // ---- frames ----

    public void setFrame(int sequenceIndex) {
        if (sequenceIndex < 0 || sequenceIndex >= sequence.length) throw new IndexOutOfBoundsException();
        seqIndex = sequenceIndex;
    }

    public int getFrame() { return seqIndex; }
    public int getRawFrameCount() { return rawFrames; }
    public int getFrameSequenceLength() { return sequence.length; }

    public void nextFrame() {
        seqIndex = seqIndex + 1 >= sequence.length ? 0 : seqIndex + 1;
    }

    public void prevFrame() {
        seqIndex = seqIndex == 0 ? sequence.length - 1 : seqIndex - 1;
    }

    public void setFrameSequence(int[] seq) {
        if (seq == null) {
            sequence = defaultSequence(rawFrames);
            customSequence = false;
            seqIndex = 0;
            return;
        }
        if (seq.length == 0) throw new IllegalArgumentException();
        for (int i = 0; i < seq.length; i++) {
            if (seq[i] < 0 || seq[i] >= rawFrames) throw new ArrayIndexOutOfBoundsException();
        }
        int[] copy = new int[seq.length];
        System.arraycopy(seq, 0, copy, 0, seq.length);
        sequence = copy;
        customSequence = true;
        seqIndex = 0;
    }

    // A new frame set with at least as many frames keeps the animation where it is (a custom
    // sequence as it was, the default one widened to the new frames); a smaller one starts over
    // on the default sequence, since old frame numbers may no longer exist.
    public void setImage(Image img, int frameWidth, int frameHeight) {
        if (img == null) throw new NullPointerException();
        checkFrames(img, frameWidth, frameHeight);
        int screenRefX = getRefPixelX(), screenRefY = getRefPixelY();
        int oldRaw = rawFrames;
        image = img;
        framesPerRow = img.getWidth() / frameWidth;
        rawFrames = framesPerRow * (img.getHeight() / frameHeight);
        if (rawFrames < oldRaw) {
            sequence = defaultSequence(rawFrames);
            customSequence = false;
            seqIndex = 0;
        } else if (!customSequence) {
            sequence = defaultSequence(rawFrames);
        }
        if (frameWidth != frameW || frameHeight != frameH) {
            frameW = frameWidth;
            frameH = frameHeight;
            collX = 0;
            collY = 0;
            collW = frameWidth;
            collH = frameHeight;
            updateGeometry();
            setRefPixelPosition(screenRefX, screenRefY);
        }
    }

    // ---- reference pixel and transform ----

    public void defineReferencePixel(int x, int y) {
        refX = x;
        refY = y;
    }

    public void setRefPixelPosition(int x, int y) {
        this.x = x - refPlaceX(transform);
        this.y = y - refPlaceY(transform);
    }

    public int getRefPixelX() { return x + refPlaceX(transform); }
    public int getRefPixelY() { return y + refPlaceY(transform); }

    // Where the reference pixel lies inside the frame box drawn with transform t.
    private int refPlaceX(int t) {
        switch (t) {
            case TRANS_NONE:
            case TRANS_MIRROR_ROT180: return refX;
            case TRANS_MIRROR:
            case TRANS_ROT180: return frameW - 1 - refX;
            case TRANS_MIRROR_ROT270:
            case TRANS_ROT270: return refY;
            default: return frameH - 1 - refY;  // TRANS_ROT90, TRANS_MIRROR_ROT90
        }
    }

    private int refPlaceY(int t) {
        switch (t) {
            case TRANS_NONE:
            case TRANS_MIRROR: return refY;
            case TRANS_MIRROR_ROT180:
            case TRANS_ROT180: return frameH - 1 - refY;
            case TRANS_MIRROR_ROT270:
            case TRANS_ROT90: return refX;
            default: return frameW - 1 - refX;  // TRANS_ROT270, TRANS_MIRROR_ROT90
        }
    }

    public void setTransform(int transform) {
        if (transform < 0 || transform > 7) throw new IllegalArgumentException();
        x += refPlaceX(this.transform) - refPlaceX(transform);
        y += refPlaceY(this.transform) - refPlaceY(transform);
        this.transform = transform;
        updateGeometry();
    }

    public void defineCollisionRectangle(int x, int y, int width, int height) {
        if (width < 0 || height < 0) throw new IllegalArgumentException();
        collX = x;
        collY = y;
        collW = width;
        collH = height;
        updateGeometry();
    }

    // The layer size and the collision rectangle as placed by the current transform.
    private void updateGeometry() {
        boolean swapped = transform >= TRANS_MIRROR_ROT270;
        setSize(swapped ? frameH : frameW, swapped ? frameW : frameH);
        int right = frameW - (collX + collW), bottom = frameH - (collY + collH);
        switch (transform) {
            case TRANS_NONE: tCollX = collX; tCollY = collY; break;
            case TRANS_MIRROR_ROT180: tCollX = collX; tCollY = bottom; break;
            case TRANS_MIRROR: tCollX = right; tCollY = collY; break;
            case TRANS_ROT180: tCollX = right; tCollY = bottom; break;
            case TRANS_MIRROR_ROT270: tCollX = collY; tCollY = collX; break;
            case TRANS_ROT90: tCollX = bottom; tCollY = collX; break;
            case TRANS_ROT270: tCollX = collY; tCollY = right; break;
            default: tCollX = bottom; tCollY = right; break;  // TRANS_MIRROR_ROT90
        }
        tCollW = swapped ? collH : collW;
        tCollH = swapped ? collW : collH;
    }

    // ---- painting ----

    public void paint(Graphics g) {
        if (g == null) throw new NullPointerException();
        if (!visible) return;
        int f = sequence[seqIndex];
        g.drawRegion(image, (f % framesPerRow) * frameW, (f / framesPerRow) * frameH, frameW, frameH,
                     transform, x, y, Graphics.TOP | Graphics.LEFT);
    }

    // ---- collisions ----

    public boolean collidesWith(Sprite s, boolean pixelLevel) {
        if (s == null) throw new NullPointerException();
        if (!visible || !s.visible) return false;
        long x0 = Math.max(collLeft(), s.collLeft()), x1 = Math.min(collRight(), s.collRight());
        long y0 = Math.max(collTop(), s.collTop()), y1 = Math.min(collBottom(), s.collBottom());
        if (x0 >= x1 || y0 >= y1) return false;
        if (!pixelLevel) return true;
        x0 = Math.max(x0, Math.max((long) x, (long) s.x));
        x1 = Math.min(x1, Math.min((long) x + width, (long) s.x + s.width));
        y0 = Math.max(y0, Math.max((long) y, (long) s.y));
        y1 = Math.min(y1, Math.min((long) y + height, (long) s.y + s.height));
        int[] mine = pixelsOf(image), theirs = pixelsOf(s.image);
        for (long py = y0; py < y1; py++) {
            for (long px = x0; px < x1; px++) {
                if (opaqueAt(mine, px, py) && s.opaqueAt(theirs, px, py)) return true;
            }
        }
        return false;
    }

    public boolean collidesWith(TiledLayer t, boolean pixelLevel) {
        if (t == null) throw new NullPointerException();
        if (!visible || !t.visible) return false;
        long x0 = Math.max(collLeft(), (long) t.x), x1 = Math.min(collRight(), (long) t.x + t.width);
        long y0 = Math.max(collTop(), (long) t.y), y1 = Math.min(collBottom(), (long) t.y + t.height);
        if (x0 >= x1 || y0 >= y1) return false;
        int cw = t.tileWidth(), ch = t.tileHeight();
        int col0 = (int) ((x0 - t.x) / cw), col1 = (int) ((x1 - 1 - t.x) / cw);
        int row0 = (int) ((y0 - t.y) / ch), row1 = (int) ((y1 - 1 - t.y) / ch);
        // Only the sprite's own frame can be opaque.
        long sx0 = Math.max(x0, (long) x), sx1 = Math.min(x1, (long) x + width);
        long sy0 = Math.max(y0, (long) y), sy1 = Math.min(y1, (long) y + height);
        int[] mine = pixelsOf(image), tiles = null;
        Image tileImage = t.tileImage();
        int tw = tileImage.getWidth(), th = tileImage.getHeight();
        for (int row = row0; row <= row1; row++) {
            for (int col = col0; col <= col1; col++) {
                int tile = t.resolvedTile(col, row);
                if (tile <= 0) continue;
                if (!pixelLevel) return true;
                long cellX = (long) t.x + (long) col * cw, cellY = (long) t.y + (long) row * ch;
                long px0 = Math.max(sx0, cellX), px1 = Math.min(sx1, cellX + cw);
                long py0 = Math.max(sy0, cellY), py1 = Math.min(sy1, cellY + ch);
                if (px0 >= px1 || py0 >= py1) continue;
                if (tiles == null) tiles = pixelsOf(tileImage);
                int tileX = t.tileX(tile), tileY = t.tileY(tile);
                for (long py = py0; py < py1; py++) {
                    for (long px = px0; px < px1; px++) {
                        if (opaque(tiles, tw, th, tileX + (px - cellX), tileY + (py - cellY))
                                && opaqueAt(mine, px, py)) {
                            return true;
                        }
                    }
                }
            }
        }
        return false;
    }

    public boolean collidesWith(Image image, int x, int y, boolean pixelLevel) {
        if (image == null) throw new NullPointerException();
        if (!visible) return false;
        int iw = image.getWidth(), ih = image.getHeight();
        long x0 = Math.max(collLeft(), (long) x), x1 = Math.min(collRight(), (long) x + iw);
        long y0 = Math.max(collTop(), (long) y), y1 = Math.min(collBottom(), (long) y + ih);
        if (x0 >= x1 || y0 >= y1) return false;
        if (!pixelLevel) return true;
        x0 = Math.max(x0, (long) this.x);
        x1 = Math.min(x1, (long) this.x + width);
        y0 = Math.max(y0, (long) this.y);
        y1 = Math.min(y1, (long) this.y + height);
        int[] mine = pixelsOf(this.image), theirs = pixelsOf(image);
        for (long py = y0; py < y1; py++) {
            for (long px = x0; px < x1; px++) {
                if (opaque(theirs, iw, ih, px - x, py - y) && opaqueAt(mine, px, py)) return true;
            }
        }
        return false;
    }

    // The transformed collision rectangle in world coordinates.
    private long collLeft() { return (long) x + tCollX; }
    private long collRight() { return (long) x + tCollX + tCollW; }
    private long collTop() { return (long) y + tCollY; }
    private long collBottom() { return (long) y + tCollY + tCollH; }

    // Whether the current frame, as drawn, is opaque at the world point (px, py).
    private boolean opaqueAt(int[] pixels, long px, long py) {
        long lx = px - x, ly = py - y;
        if (lx < 0 || ly < 0 || lx >= width || ly >= height) return false;
        int u = (int) lx, v = (int) ly, fx, fy;
        switch (transform) {
            case TRANS_NONE: fx = u; fy = v; break;
            case TRANS_MIRROR_ROT180: fx = u; fy = frameH - 1 - v; break;
            case TRANS_MIRROR: fx = frameW - 1 - u; fy = v; break;
            case TRANS_ROT180: fx = frameW - 1 - u; fy = frameH - 1 - v; break;
            case TRANS_MIRROR_ROT270: fx = v; fy = u; break;
            case TRANS_ROT90: fx = v; fy = frameH - 1 - u; break;
            case TRANS_ROT270: fx = frameW - 1 - v; fy = u; break;
            default: fx = frameW - 1 - v; fy = frameH - 1 - u; break;  // TRANS_MIRROR_ROT90
        }
        int f = sequence[seqIndex];
        return opaque(pixels, image.getWidth(), image.getHeight(),
                      (f % framesPerRow) * frameW + fx, (f / framesPerRow) * frameH + fy);
    }

    // Any alpha but 0 is opaque; a point outside the image, or past the end of an image's
    // array that is shorter than its size, is not.
    static boolean opaque(int[] pixels, int w, int h, long px, long py) {
        if (pixels == null || px < 0 || py < 0 || px >= w || py >= h) return false;
        long i = py * w + px;
        return i < pixels.length && (pixels[(int) i] >>> 24) != 0;
    }

    static int[] pixelsOf(Image image) {
        return VqxBridge.pixels(image);
    }
}
