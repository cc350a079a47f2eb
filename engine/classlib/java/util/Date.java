package java.util;

/** An instant: milliseconds since 1970-01-01 00:00 UTC. Its text is the default zone's Calendar text. */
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

    /** For example 2026-12-14 17:45:00. */
    public String toString() {
        Calendar c = Calendar.getInstance();
        c.setTime(this);
        return c.toString();
    }
}
