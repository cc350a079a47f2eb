package java.lang;

import java.io.PrintStream;
import vqx.vm.Console;

/** Clocks, array copying, properties and the two console streams of the game log. */
public final class System {
    public static final PrintStream out;
    public static final PrintStream err;

    static {
        out = new PrintStream(new Console(1));
        err = new PrintStream(new Console(2));
    }

    private System() {
    }

    public static native long currentTimeMillis();

    public static native long nanoTime();

    public static native void arraycopy(Object src, int srcPos, Object dest, int destPos, int length);

    public static native int identityHashCode(Object object);

    public static native String getProperty(String key);

    public static String getProperty(String key, String defaultValue) {
        String value = getProperty(key);
        return value != null ? value : defaultValue;
    }

    public static void exit(int status) {
        Runtime.getRuntime().exit(status);
    }

    public static void gc() {
        Runtime.getRuntime().gc();
    }
}
