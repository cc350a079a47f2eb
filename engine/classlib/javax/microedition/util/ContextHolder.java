package javax.microedition.util;

import android.content.Context;

/** Where ported games find their application context. */
public final class ContextHolder {
    private ContextHolder() {
    }

    public static Context getAppContext() {
        return Context.app();
    }
}
