package java.util;

/**
 * A proleptic Gregorian calendar over a fixed-offset TimeZone. time is the
 * instant; fields always hold the values computed from it (local time =
 * time + zone offset), so set writes a field, recomputes time from YEAR,
 * MONTH, DAY_OF_MONTH, HOUR_OF_DAY, MINUTE, SECOND and MILLISECOND (values
 * out of range carry over), then recomputes every field. Weeks are plain
 * 7-day blocks from the first of the year or month.
 */
public class Calendar {
    public static final int ERA = 0;
    public static final int YEAR = 1;
    public static final int MONTH = 2;
    public static final int WEEK_OF_YEAR = 3;
    public static final int WEEK_OF_MONTH = 4;
    public static final int DATE = 5;
    public static final int DAY_OF_MONTH = 5;
    public static final int DAY_OF_YEAR = 6;
    public static final int DAY_OF_WEEK = 7;
    public static final int DAY_OF_WEEK_IN_MONTH = 8;
    public static final int AM_PM = 9;
    public static final int HOUR = 10;
    public static final int HOUR_OF_DAY = 11;
    public static final int MINUTE = 12;
    public static final int SECOND = 13;
    public static final int MILLISECOND = 14;
    public static final int ZONE_OFFSET = 15;
    public static final int DST_OFFSET = 16;

    public static final int SUNDAY = 1;
    public static final int MONDAY = 2;
    public static final int TUESDAY = 3;
    public static final int WEDNESDAY = 4;
    public static final int THURSDAY = 5;
    public static final int FRIDAY = 6;
    public static final int SATURDAY = 7;

    public static final int JANUARY = 0;
    public static final int FEBRUARY = 1;
    public static final int MARCH = 2;
    public static final int APRIL = 3;
    public static final int MAY = 4;
    public static final int JUNE = 5;
    public static final int JULY = 6;
    public static final int AUGUST = 7;
    public static final int SEPTEMBER = 8;
    public static final int OCTOBER = 9;
    public static final int NOVEMBER = 10;
    public static final int DECEMBER = 11;
    public static final int UNDECIMBER = 12;

    public static final int AM = 0;
    public static final int PM = 1;

    private static final long DAY = 86400000L;

    protected int[] fields = new int[15];
    protected boolean[] isSet = new boolean[15];
    protected long time;
    private TimeZone zone;

    /** The default zone at the current time. */
    protected Calendar() {
        this(TimeZone.getDefault());
    }

    private Calendar(TimeZone zone) {
        this.zone = zone;
        this.time = System.currentTimeMillis();
        computeFields();
    }

    public static synchronized Calendar getInstance() {
        return new Calendar(TimeZone.getDefault());
    }

    public static synchronized Calendar getInstance(TimeZone zone) {
        return new Calendar(zone);
    }

    public final Date getTime() {
        return new Date(time);
    }

    public final void setTime(Date date) {
        setTimeInMillis(date.getTime());
    }

    public long getTimeInMillis() {
        return time;
    }

    public void setTimeInMillis(long millis) {
        time = millis;
        computeFields();
    }

    /** Keeps the instant; the fields follow the new zone. */
    public void setTimeZone(TimeZone value) {
        zone = value;
        computeFields();
    }

    public TimeZone getTimeZone() {
        return zone;
    }

    public int get(int field) {
        if (field == ZONE_OFFSET) {
            return zone.getRawOffset();
        }
        if (field == DST_OFFSET) {
            return 0;
        }
        return fields[field];
    }

    public void set(int field, int value) {
        fields[field] = value;
        isSet[field] = true;
        if (field == HOUR) {
            fields[HOUR_OF_DAY] = fields[AM_PM] * 12 + value;
        } else if (field == AM_PM) {
            fields[HOUR_OF_DAY] = value * 12 + fields[HOUR_OF_DAY] % 12;
        }
        computeTime();
        computeFields();
    }

    public final void set(int year, int month, int date) {
        fields[YEAR] = year;
        fields[MONTH] = month;
        fields[DAY_OF_MONTH] = date;
        computeTime();
        computeFields();
    }

    public final void set(int year, int month, int date, int hourOfDay, int minute) {
        fields[HOUR_OF_DAY] = hourOfDay;
        fields[MINUTE] = minute;
        set(year, month, date);
    }

    public final void set(int year, int month, int date, int hourOfDay, int minute, int second) {
        fields[SECOND] = second;
        set(year, month, date, hourOfDay, minute);
    }

    /** YEAR and MONTH move by calendar months (the day kept within the month); the rest by fixed spans. */
    public void add(int field, int amount) {
        long step;
        switch (field) {
            case YEAR:
                addMonths((long) amount * 12);
                return;
            case MONTH:
                addMonths(amount);
                return;
            case WEEK_OF_YEAR:
            case WEEK_OF_MONTH:
            case DAY_OF_WEEK_IN_MONTH:
                step = 7 * DAY;
                break;
            case DATE:
            case DAY_OF_YEAR:
            case DAY_OF_WEEK:
                step = DAY;
                break;
            case HOUR:
            case HOUR_OF_DAY:
                step = 3600000L;
                break;
            case MINUTE:
                step = 60000L;
                break;
            case SECOND:
                step = 1000L;
                break;
            case MILLISECOND:
                step = 1L;
                break;
            default:
                throw new IllegalArgumentException();
        }
        setTimeInMillis(time + step * amount);
    }

    private void addMonths(long amount) {
        long total = (long) fields[YEAR] * 12 + fields[MONTH] + amount;
        int year = (int) floorDiv(total, 12);
        int month = (int) (total - floorDiv(total, 12) * 12);
        int length = (int) (daysFromCivil(year, month + 2, 1) - daysFromCivil(year, month + 1, 1));
        fields[YEAR] = year;
        fields[MONTH] = month;
        if (fields[DAY_OF_MONTH] > length) {
            fields[DAY_OF_MONTH] = length;
        }
        computeTime();
        computeFields();
    }

    public boolean before(Object when) {
        return when instanceof Calendar && time < ((Calendar) when).time;
    }

    public boolean after(Object when) {
        return when instanceof Calendar && time > ((Calendar) when).time;
    }

    /** The same instant in a zone of the same id and offset. */
    public boolean equals(Object obj) {
        if (!(obj instanceof Calendar)) {
            return false;
        }
        Calendar other = (Calendar) obj;
        return time == other.time && zone.getRawOffset() == other.zone.getRawOffset()
                && Objects.equals(zone.getID(), other.zone.getID());
    }

    public int hashCode() {
        return (int) (time ^ (time >>> 32)) ^ zone.getRawOffset();
    }

    /** For example 1970-01-01 00:00:00. */
    public String toString() {
        StringBuilder text = new StringBuilder();
        text.append(fields[YEAR]).append('-');
        twoDigits(text, fields[MONTH] + 1).append('-');
        twoDigits(text, fields[DAY_OF_MONTH]).append(' ');
        twoDigits(text, fields[HOUR_OF_DAY]).append(':');
        twoDigits(text, fields[MINUTE]).append(':');
        twoDigits(text, fields[SECOND]);
        return text.toString();
    }

    private static StringBuilder twoDigits(StringBuilder text, int value) {
        if (value < 10) {
            text.append('0');
        }
        return text.append(value);
    }

    /** The instant of the local date and time in the fields. */
    protected void computeTime() {
        long month = fields[MONTH];
        long year = fields[YEAR] + floorDiv(month, 12);
        month -= floorDiv(month, 12) * 12;
        long days = daysFromCivil((int) year, (int) month + 1, fields[DAY_OF_MONTH]);
        time = days * DAY + fields[HOUR_OF_DAY] * 3600000L + fields[MINUTE] * 60000L
                + fields[SECOND] * 1000L + fields[MILLISECOND] - zone.getRawOffset();
    }

    /** Every field from time in the zone. */
    protected void computeFields() {
        long local = time + zone.getRawOffset();
        long days = floorDiv(local, DAY);
        int millisOfDay = (int) (local - days * DAY);
        int[] civil = civilFromDays(days);
        int dayOfMonth = civil[2];
        int dayOfYear = (int) (days - daysFromCivil(civil[0], 1, 1)) + 1;
        int hourOfDay = millisOfDay / 3600000;
        fields[ERA] = 1;
        fields[YEAR] = civil[0];
        fields[MONTH] = civil[1] - 1;
        fields[DAY_OF_MONTH] = dayOfMonth;
        fields[DAY_OF_YEAR] = dayOfYear;
        fields[DAY_OF_WEEK] = (int) ((days % 7 + 11) % 7) + 1;
        fields[DAY_OF_WEEK_IN_MONTH] = (dayOfMonth - 1) / 7 + 1;
        fields[WEEK_OF_YEAR] = (dayOfYear - 1) / 7 + 1;
        fields[WEEK_OF_MONTH] = (dayOfMonth - 1) / 7 + 1;
        fields[HOUR_OF_DAY] = hourOfDay;
        fields[HOUR] = hourOfDay % 12;
        fields[AM_PM] = hourOfDay / 12;
        fields[MINUTE] = millisOfDay / 60000 % 60;
        fields[SECOND] = millisOfDay / 1000 % 60;
        fields[MILLISECOND] = millisOfDay % 1000;
        for (int i = 0; i < 15; i++) {
            isSet[i] = true;
        }
    }

    private static long floorDiv(long x, long y) {
        long q = x / y;
        if ((x % y != 0) && ((x < 0) != (y < 0))) {
            q--;
        }
        return q;
    }

    /**
     * Days since 1970-01-01 of a proleptic Gregorian date, month 1-12; a day
     * beyond the month's length carries into the following days.
     */
    static long daysFromCivil(int year, int month, int day) {
        long y = month <= 2 ? (long) year - 1 : year;
        long era = floorDiv(y, 400);
        long yearOfEra = y - era * 400;
        long dayOfYear = (153L * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
        long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        return era * 146097 + dayOfEra - 719468;
    }

    /** The year, month (1-12) and day of days since 1970-01-01. */
    static int[] civilFromDays(long days) {
        long z = days + 719468;
        long era = floorDiv(z, 146097);
        long dayOfEra = z - era * 146097;
        long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        long mp = (5 * dayOfYear + 2) / 153;
        int day = (int) (dayOfYear - (153 * mp + 2) / 5 + 1);
        int month = (int) (mp < 10 ? mp + 3 : mp - 9);
        int year = (int) (yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
        return new int[] {year, month, day};
    }
}
