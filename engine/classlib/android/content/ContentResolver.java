package android.content;

/** Stands in for the resolver games pass to Settings; it holds nothing. */
public class ContentResolver {
    private static ContentResolver instance;

    protected ContentResolver() {
    }

    static synchronized ContentResolver instance() {
        if (instance == null) {
            instance = new ContentResolver();
        }
        return instance;
    }
}
