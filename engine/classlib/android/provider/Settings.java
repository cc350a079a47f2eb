package android.provider;

import android.content.ContentResolver;

public final class Settings {
    private Settings() {
    }

    /** Only the device id is known: it is the platform's vqx.device.id property. */
    public static final class Secure {
        public static final String ANDROID_ID = "android_id";

        private Secure() {
        }

        /** The resolver is not consulted; unknown names, and an unset id, give null. */
        public static String getString(ContentResolver resolver, String name) {
            if (ANDROID_ID.equals(name)) {
                return System.getProperty("vqx.device.id");
            }
            return null;
        }
    }
}
