package javax.microedition.lcdui.game;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import javax.microedition.lcdui.VqxBridge;

/**
 * A canvas with an off-screen buffer of the display's size. The buffer is remade when the
 * size changes, keeping the old picture in its top-left corner; paint shows the buffer that
 * the last getGraphics handed out, so a Graphics obtained before a resize stays visible until
 * the game asks for a new one. Flushing copies the buffer to the screen without paint.
 */
public abstract class GameCanvas extends Canvas {
    public static final int UP_PRESSED = 1 << Canvas.UP;
    public static final int DOWN_PRESSED = 1 << Canvas.DOWN;
    public static final int LEFT_PRESSED = 1 << Canvas.LEFT;
    public static final int RIGHT_PRESSED = 1 << Canvas.RIGHT;
    public static final int FIRE_PRESSED = 1 << Canvas.FIRE;
    public static final int GAME_A_PRESSED = 1 << Canvas.GAME_A;
    public static final int GAME_B_PRESSED = 1 << Canvas.GAME_B;
    public static final int GAME_C_PRESSED = 1 << Canvas.GAME_C;
    public static final int GAME_D_PRESSED = 1 << Canvas.GAME_D;

    private Image buffer;
    private Image drawn;

    protected GameCanvas(boolean suppressKeyEvents) {
        VqxBridge.suppressGameKeys(this, suppressKeyEvents);
    }

    private Image currentBuffer() {
        int w = Math.max(1, getWidth());
        int h = Math.max(1, getHeight());
        Image old = buffer;
        if (old == null || old.getWidth() != w || old.getHeight() != h) {
            Image fresh = Image.createImage(w, h);
            if (old != null) fresh.getGraphics().drawImage(old, 0, 0, Graphics.TOP | Graphics.LEFT);
            buffer = fresh;
        }
        return buffer;
    }

    protected Graphics getGraphics() {
        Image b = currentBuffer();
        drawn = b;
        return b.getGraphics();
    }

    public int getKeyStates() {
        return VqxBridge.keyStates(this);
    }

    public void paint(Graphics g) {
        Image b = drawn != null ? drawn : currentBuffer();
        g.drawImage(b, 0, 0, Graphics.TOP | Graphics.LEFT);
    }

    /**
     * The buffer onto the screen at once, without paint: a game whose paint draws only when it
     * has decided to still shows every flushed frame.
     */
    public void flushGraphics() {
        VqxBridge.flush(this, drawn != null ? drawn : currentBuffer());
    }

    /** The whole buffer is always flushed. */
    public void flushGraphics(int x, int y, int width, int height) {
        flushGraphics();
    }
}
