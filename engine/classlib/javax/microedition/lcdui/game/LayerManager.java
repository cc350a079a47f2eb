package javax.microedition.lcdui.game;

import javax.microedition.lcdui.Graphics;

/**
 * An ordered list of layers, index 0 on top, each layer at most once, and the view window: the
 * part of the layers' world that paint puts at the given screen point. The default window is
 * unbounded, so nothing is cut away until the game sets one. A failed call leaves the list as
 * it was.
 */
public class LayerManager {
    private Layer[] layers = new Layer[4];
    private int count;
    private int viewX, viewY;
    private int viewWidth = Integer.MAX_VALUE, viewHeight = Integer.MAX_VALUE;

    public LayerManager() {}

    public void append(Layer l) {
        if (l == null) throw new NullPointerException();
        removeAt(indexOf(l));
        insertAt(l, count);
    }

    // The index is checked against the list without l before anything changes, so a bad index
    // does not drop a layer that was already in the list.
    public void insert(Layer l, int index) {
        if (l == null) throw new NullPointerException();
        int at = indexOf(l);
        int others = at < 0 ? count : count - 1;
        if (index < 0 || index > others) throw new IndexOutOfBoundsException();
        removeAt(at);
        insertAt(l, index);
    }

    public Layer getLayerAt(int index) {
        if (index < 0 || index >= count) throw new IndexOutOfBoundsException();
        return layers[index];
    }

    public int getSize() { return count; }

    public void remove(Layer l) {
        if (l == null) throw new NullPointerException();
        removeAt(indexOf(l));
    }

    private int indexOf(Layer l) {
        for (int i = 0; i < count; i++) {
            if (layers[i] == l) return i;
        }
        return -1;
    }

    private void removeAt(int i) {
        if (i < 0) return;
        System.arraycopy(layers, i + 1, layers, i, count - i - 1);
        layers[--count] = null;
    }

    private void insertAt(Layer l, int i) {
        if (count == layers.length) {
            Layer[] grown = new Layer[layers.length * 2];
            System.arraycopy(layers, 0, grown, 0, count);
            layers = grown;
        }
        System.arraycopy(layers, i, layers, i + 1, count - i);
        layers[i] = l;
        count++;
    }

    public void setViewWindow(int x, int y, int width, int height) {
        if (width < 0 || height < 0) throw new IllegalArgumentException();
        viewX = x;
        viewY = y;
        viewWidth = width;
        viewHeight = height;
    }

    // The graphics' translation and clip are restored even when a game's layer throws.
    public void paint(Graphics g, int x, int y) {
        if (g == null) throw new NullPointerException();
        int clipX = g.getClipX(), clipY = g.getClipY();
        int clipW = g.getClipWidth(), clipH = g.getClipHeight();
        int dx = x - viewX, dy = y - viewY;
        g.translate(dx, dy);
        try {
            g.clipRect(viewX, viewY, viewWidth, viewHeight);
            // A layer's paint may change the list; a slot emptied that way is passed over.
            for (int i = count - 1; i >= 0; i--) {
                Layer l = i < count ? layers[i] : null;
                if (l != null && l.isVisible()) l.paint(g);
            }
        } finally {
            g.translate(-dx, -dy);
            g.setClip(clipX, clipY, clipW, clipH);
        }
    }
}
