package java.util.concurrent;

/**
 * Units of time, each the number of nanoseconds it holds. Conversions to a
 * finer unit saturate at the largest and smallest long instead of wrapping;
 * conversions to a coarser unit truncate towards zero.
 */
public enum TimeUnit {
    NANOSECONDS(1L),
    MICROSECONDS(1000L),
    MILLISECONDS(1000000L),
    SECONDS(1000000000L),
    MINUTES(60000000000L),
    HOURS(3600000000000L),
    DAYS(86400000000000L);

    private final long nanos;

    private TimeUnit(long nanos) {
        this.nanos = nanos;
    }

    /** d units of from as units of to; each unit is a whole multiple of every finer one. */
    private static long scale(long d, long from, long to) {
        if (from == to) {
            return d;
        }
        if (from < to) {
            return d / (to / from);
        }
        long ratio = from / to;
        if (d > Long.MAX_VALUE / ratio) {
            return Long.MAX_VALUE;
        }
        if (d < Long.MIN_VALUE / ratio) {
            return Long.MIN_VALUE;
        }
        return d * ratio;
    }

    public long convert(long sourceDuration, TimeUnit sourceUnit) {
        return scale(sourceDuration, sourceUnit.nanos, nanos);
    }

    public long toNanos(long duration) {
        return scale(duration, nanos, NANOSECONDS.nanos);
    }

    public long toMicros(long duration) {
        return scale(duration, nanos, MICROSECONDS.nanos);
    }

    public long toMillis(long duration) {
        return scale(duration, nanos, MILLISECONDS.nanos);
    }

    public long toSeconds(long duration) {
        return scale(duration, nanos, SECONDS.nanos);
    }

    public long toMinutes(long duration) {
        return scale(duration, nanos, MINUTES.nanos);
    }

    public long toHours(long duration) {
        return scale(duration, nanos, HOURS.nanos);
    }

    public long toDays(long duration) {
        return scale(duration, nanos, DAYS.nanos);
    }

    /** Whole milliseconds of a positive duration, one more when a part of a millisecond is left. */
    private long roundedMillis(long duration) {
        long ms = toMillis(duration);
        if (nanos < MILLISECONDS.nanos && duration % (MILLISECONDS.nanos / nanos) != 0 && ms < Long.MAX_VALUE) {
            ms++;
        }
        return ms;
    }

    public void sleep(long timeout) throws InterruptedException {
        if (timeout > 0) {
            Thread.sleep(roundedMillis(timeout));
        }
    }

    /**
     * A join of less than a millisecond waits one millisecond: Thread.join(0)
     * would wait for ever.
     */
    public void timedJoin(Thread thread, long timeout) throws InterruptedException {
        if (timeout > 0) {
            thread.join(roundedMillis(timeout));
        }
    }
}
