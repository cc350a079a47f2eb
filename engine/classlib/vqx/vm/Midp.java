package vqx.vm;

/**
 * The MIDP platform's natives: the MIDlet's life and environment, the frame hand-over,
 * the built-in screen bridge and sound. Only static natives and the screen kinds live here.
 */
public final class Midp {
    public static final int SCREEN_CANVAS = 0;
    public static final int SCREEN_FORM = 1;
    public static final int SCREEN_TEXTBOX = 2;
    public static final int SCREEN_ALERT = 3;
    public static final int SCREEN_LIST = 4;

    private Midp() {}

    public static native int screenWidth();
    public static native int screenHeight();
    /** Hands a frame of ARGB pixels to the session. */
    public static native void flush(int[] pixels, int width, int height);
    /** True while the session's window is hidden. */
    public static native boolean sleeping();
    /** True when the object's class, below Displayable, declares sizeChanged(int, int). */
    public static native boolean handlesSizeChange(Object displayable);
    /** Ends the machine: the call does not return. */
    public static native void notifyDestroyed();
    public static native void startFailed(String why);
    public static native String getAppProperty(String name);
    /** Records the request; nothing is opened, so the answer is always false. */
    public static native boolean platformRequest(String url);
    /** A resource of the game jar, or null. */
    public static native byte[] resource(String name);
    public static native int audioOpen(byte[] data, String type);
    public static native void audioCmd(int player, int op, int arg);
    public static native void audioTone(int note, int duration, int volume);
    public static native void screenChanged(int kind, String title);
    public static native boolean darkUi();
    public static native void uiPublish(String json);
    public static native void uiImage(int id, int[] pixels, int width, int height);
    public static native String uiTakeText();
}
