package javax.microedition.lcdui;

/**
 * A displayable the game paints itself; it always covers the whole frame. The display routes
 * key and pointer events to the current canvas only. keyStates holds bit (1 << action) while
 * a key with that game action is down; keyLatch collects every press until the game reads the
 * states (through VqxBridge), so a short tap between two reads is still reported once.
 */
public abstract class Canvas extends Displayable {
    public static final int UP = 1;
    public static final int DOWN = 6;
    public static final int LEFT = 2;
    public static final int RIGHT = 5;
    public static final int FIRE = 8;
    public static final int GAME_A = 9;
    public static final int GAME_B = 10;
    public static final int GAME_C = 11;
    public static final int GAME_D = 12;
    public static final int KEY_NUM0 = 48;
    public static final int KEY_NUM1 = 49;
    public static final int KEY_NUM2 = 50;
    public static final int KEY_NUM3 = 51;
    public static final int KEY_NUM4 = 52;
    public static final int KEY_NUM5 = 53;
    public static final int KEY_NUM6 = 54;
    public static final int KEY_NUM7 = 55;
    public static final int KEY_NUM8 = 56;
    public static final int KEY_NUM9 = 57;
    public static final int KEY_STAR = 42;
    public static final int KEY_POUND = 35;

    int keyStates;
    int keyLatch;
    boolean suppressGameKeys;

    protected Canvas() {}

    protected abstract void paint(Graphics g);

    protected void keyPressed(int keyCode) {}
    protected void keyReleased(int keyCode) {}
    protected void keyRepeated(int keyCode) {}
    protected void pointerPressed(int x, int y) {}
    protected void pointerReleased(int x, int y) {}
    protected void pointerDragged(int x, int y) {}
    protected void showNotify() {}
    protected void hideNotify() {}

    public final void repaint() {
        if (isShown()) Display.requestRepaint();
    }

    /** The whole frame is always repainted. */
    public final void repaint(int x, int y, int width, int height) {
        repaint();
    }

    public final void serviceRepaints() {
        if (isShown()) Display.serviceRepaints();
    }

    public int getGameAction(int keyCode) {
        switch (keyCode) {
            case -1: case KEY_NUM2: return UP;
            case -2: case KEY_NUM8: return DOWN;
            case -3: case KEY_NUM4: return LEFT;
            case -4: case KEY_NUM6: return RIGHT;
            case -5: case KEY_NUM5: return FIRE;
            case KEY_NUM1: return GAME_A;
            case KEY_NUM3: return GAME_B;
            case KEY_NUM7: return GAME_C;
            case KEY_NUM9: return GAME_D;
            default: return 0;
        }
    }

    public int getKeyCode(int gameAction) {
        switch (gameAction) {
            case UP: return -1;
            case DOWN: return -2;
            case LEFT: return -3;
            case RIGHT: return -4;
            case FIRE: return -5;
            case GAME_A: return KEY_NUM1;
            case GAME_B: return KEY_NUM3;
            case GAME_C: return KEY_NUM7;
            case GAME_D: return KEY_NUM9;
            default: throw new IllegalArgumentException();
        }
    }

    public String getKeyName(int keyCode) {
        switch (keyCode) {
            case -1: return "Up";
            case -2: return "Down";
            case -3: return "Left";
            case -4: return "Right";
            case -5: return "Select";
            case -6: return "Soft1";
            case -7: return "Soft2";
            case -8: return "Clear";
            default: return keyCode > 0 ? String.valueOf((char) keyCode) : String.valueOf(keyCode);
        }
    }

    public boolean hasPointerEvents() { return true; }
    public boolean hasPointerMotionEvents() { return true; }
    public boolean hasRepeatEvents() { return true; }
    public boolean isDoubleBuffered() { return true; }

    /** Every canvas already fills the frame. */
    public void setFullScreenMode(boolean mode) {}

    /**
     * Records a press or release in the key state; false when the key method must not be
     * called because the key has a game action and this canvas suppresses game keys.
     */
    final boolean gameKey(int keyCode, boolean pressed) {
        int action;
        try {
            action = getGameAction(keyCode);
        } catch (Throwable t) {
            action = 0;
        }
        if (action <= 0 || action > 30) return true;
        int bit = 1 << action;
        if (pressed) {
            keyStates |= bit;
            keyLatch |= bit;
        } else {
            keyStates &= ~bit;
        }
        return !suppressGameKeys;
    }
}
