package android.content;

/** The one application context of the machine, for games ported from Android that ask for it. */
public class Context {
    private static Context app;

    protected Context() {
    }

    public static synchronized Context app() {
        if (app == null) {
            app = new Context();
        }
        return app;
    }

    public ContentResolver getContentResolver() {
        return ContentResolver.instance();
    }
}
