package javax.microedition.lcdui.game;

import javax.microedition.lcdui.Graphics;

/**
 * Something placed on a game's playfield: the position of its top-left corner, its size and
 * whether it is shown. The size is never negative; only the classes of this package make
 * layers, and they keep the size in step with their own geometry.
 */
public abstract class Layer {
    int x;
    int y;
    int width;
    int height;
    boolean visible = true;

    Layer(int width, int height) {
        setSize(width, height);
    }

    void setSize(int width, int height) {
        if (width < 0 || height < 0) throw new IllegalArgumentException();
        this.width = width;
        this.height = height;
    }

    public void setPosition(int x, int y) {
        this.x = x;
        this.y = y;
    }

    public void move(int dx, int dy) {
        x += dx;
        y += dy;
    }

    public int getX() { return x; }
    public int getY() { return y; }
    public int getWidth() { return width; }
    public int getHeight() { return height; }

    public void setVisible(boolean visible) { this.visible = visible; }
    public boolean isVisible() { return visible; }

    public abstract void paint(Graphics g);
}
