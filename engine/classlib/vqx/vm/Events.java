package vqx.vm;

/**
 * The host event queue as the class library sees it: the event codes and the two natives.
 * next blocks the calling thread while the queue is empty; an event is code, a, b, c.
 */
public final class Events {
    public static final int KEY_PRESSED = 1;
    public static final int KEY_RELEASED = 2;
    public static final int KEY_REPEATED = 3;
    public static final int POINTER_PRESSED = 4;
    public static final int POINTER_DRAGGED = 5;
    public static final int POINTER_RELEASED = 6;
    public static final int SHOW = 7;
    public static final int HIDE = 8;
    public static final int REPAINT = 9;
    public static final int SERIAL = 10;
    public static final int COMMAND = 11;
    public static final int SIZE_CHANGED = 12;
    public static final int THEME = 13;
    public static final int UI_ACTION = 14;
    public static final int AUDIO_END = 16;

    private Events() {}

    /** Takes the oldest event into buf (at most four ints), waiting while there is none. */
    public static native void next(int[] buf);

    /** Appends an event with c = 0; a REPAINT is dropped while one is pending. */
    public static native void post(int code, int a, int b);
}
