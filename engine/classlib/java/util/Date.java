package java.util;

/**
 * An instant: milliseconds since 1970-01-01 00:00 UTC. Its text is the standard CLDC form in the
 * default zone, which games split on spaces.
 */
public class Date {
    private long time;

    public Date() {
        this(System.currentTimeMillis());
    }

    public Date(long date) {
        time = date;
    }

    public long getTime() {
        return time;
    }

    public void setTime(long time) {
        this.time = time;
    }

    public boolean equals(Object obj) {
        return obj instanceof Date && ((Date) obj).time == time;
    }

    public int hashCode() {
        return (int) (time ^ (time >>> 32));
    }

    private static final String[] DAYS = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    private static final String[] MONTHS = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"
    };

    /** "EEE MMM dd HH:mm:ss zzz yyyy", for example Wed Dec 16 10:51:38 ICT 2026. */
    public String toString() {
        TimeZone zone = TimeZone.getDefault();
        Calendar c = Calendar.getInstance(zone);
        c.setTime(this);
        StringBuilder text = new StringBuilder(28);
        text.append(DAYS[c.get(Calendar.DAY_OF_WEEK) - 1]).append(' ');
        text.append(MONTHS[c.get(Calendar.MONTH)]).append(' ');
        twoDigits(text, c.get(Calendar.DAY_OF_MONTH)).append(' ');
        twoDigits(text, c.get(Calendar.HOUR_OF_DAY)).append(':');
        twoDigits(text, c.get(Calendar.MINUTE)).append(':');
        twoDigits(text, c.get(Calendar.SECOND)).append(' ');
        text.append(zone.shortName()).append(' ');
        text.append(c.get(Calendar.YEAR));
        return text.toString();
    }

    private static StringBuilder twoDigits(StringBuilder text, int value) {
        if (value < 10) {
            text.append('0');
        }
        return text.append(value);
    }
}
