package java.util;

/**
 * Fixed-offset time zones without daylight time. The default zone is
 * Asia/Ho_Chi_Minh (UTC+7), made on first use and kept; GMT and UTC are the
 * only other ids, and every unknown id gives the default zone.
 */
public class TimeZone {
    private static TimeZone defaultZone;

    private final String id;
    private final int rawOffset;

    private TimeZone(String id, int rawOffset) {
        this.id = id;
        this.rawOffset = rawOffset;
    }

    public static synchronized TimeZone getDefault() {
        if (defaultZone == null) {
            defaultZone = new TimeZone("Asia/Ho_Chi_Minh", 420 * 60 * 1000);
        }
        return defaultZone;
    }

    public static TimeZone getTimeZone(String id) {
        if ("GMT".equals(id) || "UTC".equals(id)) {
            return new TimeZone(id, 0);
        }
        return getDefault();
    }

    public static String[] getAvailableIDs() {
        return new String[] {"GMT", "UTC", "Asia/Ho_Chi_Minh"};
    }

    public int getOffset(int era, int year, int month, int day, int dayOfWeek, int millis) {
        return rawOffset;
    }

    public int getRawOffset() {
        return rawOffset;
    }

    public boolean useDaylightTime() {
        return false;
    }

    public String getID() {
        return id;
    }

    /** The zone's short name as dates print it: "GMT" for offset 0, else the default zone's. */
    String shortName() {
        return rawOffset == 0 ? "GMT" : "ICT";
    }
}
