package java.time;

import java.util.TimeZone;

/** A time of day to the nanosecond, without a date or a time zone. */
public final class LocalTime implements Comparable<LocalTime> {
    public static final LocalTime MIN = new LocalTime(0, 0, 0, 0);
    public static final LocalTime MAX = new LocalTime(23, 59, 59, 999999999);
    public static final LocalTime MIDNIGHT = MIN;
    public static final LocalTime NOON = new LocalTime(12, 0, 0, 0);

    private static final int SECONDS_PER_DAY = 86400;
    private static final long MILLIS_PER_DAY = 86400000L;

    private final int hour;
    private final int minute;
    private final int second;
    private final int nano;

    private LocalTime(int hour, int minute, int second, int nano) {
        this.hour = hour;
        this.minute = minute;
        this.second = second;
        this.nano = nano;
    }

    private static long check(long value, long max, String field) {
        if (value < 0 || value > max) {
            throw new DateTimeException("Invalid value for " + field + " (valid values 0 - " + max + "): " + value);
        }
        return value;
    }

    public static LocalTime of(int hour, int minute) {
        return of(hour, minute, 0, 0);
    }

    public static LocalTime of(int hour, int minute, int second) {
        return of(hour, minute, second, 0);
    }

    public static LocalTime of(int hour, int minute, int second, int nanoOfSecond) {
        check(hour, 23, "HourOfDay");
        check(minute, 59, "MinuteOfHour");
        check(second, 59, "SecondOfMinute");
        check(nanoOfSecond, 999999999, "NanoOfSecond");
        return new LocalTime(hour, minute, second, nanoOfSecond);
    }

    public static LocalTime ofSecondOfDay(long secondOfDay) {
        check(secondOfDay, SECONDS_PER_DAY - 1, "SecondOfDay");
        int s = (int) secondOfDay;
        return new LocalTime(s / 3600, s / 60 % 60, s % 60, 0);
    }

    /** The wall-clock time in the default time zone (its raw offset), to the millisecond. */
    public static LocalTime now() {
        long ms = (System.currentTimeMillis() + TimeZone.getDefault().getRawOffset()) % MILLIS_PER_DAY;
        if (ms < 0) {
            ms += MILLIS_PER_DAY;
        }
        int millis = (int) (ms % 1000);
        LocalTime t = ofSecondOfDay(ms / 1000);
        return new LocalTime(t.hour, t.minute, t.second, millis * 1000000);
    }

    /**
     * HH at 0, mm at 3, ss at 6 when the text has 8 chars or more, and the
     * fraction from 9 on when it is longer than 9 chars; the chars between
     * them are not looked at.
     */
    public static LocalTime parse(CharSequence text) {
        String s = text.toString();
        try {
            int hour = Integer.parseInt(s.substring(0, 2));
            int minute = Integer.parseInt(s.substring(3, 5));
            int second = s.length() >= 8 ? Integer.parseInt(s.substring(6, 8)) : 0;
            int nano = 0;
            if (s.length() > 9) {
                String digits = s.substring(9) + "000000000";
                nano = Integer.parseInt(digits.substring(0, 9));
            }
            return of(hour, minute, second, nano);
        } catch (RuntimeException e) {
            throw new DateTimeException("Text '" + s + "' could not be parsed");
        }
    }

    public int getHour() {
        return hour;
    }

    public int getMinute() {
        return minute;
    }

    public int getSecond() {
        return second;
    }

    public int getNano() {
        return nano;
    }

    public LocalTime withHour(int hour) {
        return of(hour, minute, second, nano);
    }

    public LocalTime withMinute(int minute) {
        return of(hour, minute, second, nano);
    }

    public LocalTime withSecond(int second) {
        return of(hour, minute, second, nano);
    }

    public LocalTime withNano(int nanoOfSecond) {
        return of(hour, minute, second, nanoOfSecond);
    }

    public int toSecondOfDay() {
        return hour * 3600 + minute * 60 + second;
    }

    /** Wraps around midnight; the nanos stay. */
    public LocalTime plusSeconds(long seconds) {
        long s = (toSecondOfDay() + seconds % SECONDS_PER_DAY + SECONDS_PER_DAY) % SECONDS_PER_DAY;
        LocalTime t = ofSecondOfDay(s);
        return new LocalTime(t.hour, t.minute, t.second, nano);
    }

    public LocalTime plusMinutes(long minutes) {
        return plusSeconds(minutes % 1440 * 60);
    }

    public LocalTime plusHours(long hours) {
        return plusSeconds(hours % 24 * 3600);
    }

    public LocalTime minusSeconds(long seconds) {
        return plusSeconds(-(seconds % SECONDS_PER_DAY));
    }

    public LocalTime minusMinutes(long minutes) {
        return plusMinutes(-(minutes % 1440));
    }

    public LocalTime minusHours(long hours) {
        return plusHours(-(hours % 24));
    }

    public boolean isAfter(LocalTime other) {
        return compareTo(other) > 0;
    }

    public boolean isBefore(LocalTime other) {
        return compareTo(other) < 0;
    }

    private static int compare(int a, int b) {
        return a < b ? -1 : a > b ? 1 : 0;
    }

    /** -1, 0 or 1, by hour, then minute, second and nano. */
    public int compareTo(LocalTime other) {
        int c = compare(hour, other.hour);
        if (c == 0) {
            c = compare(minute, other.minute);
        }
        if (c == 0) {
            c = compare(second, other.second);
        }
        if (c == 0) {
            c = compare(nano, other.nano);
        }
        return c;
    }

    public boolean equals(Object other) {
        if (!(other instanceof LocalTime)) {
            return false;
        }
        LocalTime t = (LocalTime) other;
        return hour == t.hour && minute == t.minute && second == t.second && nano == t.nano;
    }

    public int hashCode() {
        long n = toSecondOfDay() * 1000000000L + nano;
        return (int) (n ^ (n >>> 32));
    }

    private static void two(StringBuilder out, int v) {
        out.append(v < 10 ? "0" : "").append(v);
    }

    public String toString() {
        StringBuilder out = new StringBuilder(18);
        two(out, hour);
        out.append(':');
        two(out, minute);
        if (second > 0 || nano > 0) {
            out.append(':');
            two(out, second);
            if (nano > 0) {
                out.append('.');
                if (nano % 1000000 == 0) {
                    out.append(Integer.toString(nano / 1000000 + 1000).substring(1));
                } else if (nano % 1000 == 0) {
                    out.append(Integer.toString(nano / 1000 + 1000000).substring(1));
                } else {
                    out.append(Integer.toString(nano + 1000000000).substring(1));
                }
            }
        }
        return out.toString();
    }
}
