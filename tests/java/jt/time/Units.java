package jt.time;

import java.util.concurrent.TimeUnit;

/** Time units: conversions that truncate or saturate, the constants in order, and sleeping. */
public class Units {
    public static void main(String[] args) throws Exception {
        System.out.println(TimeUnit.MILLISECONDS.toNanos(Long.MAX_VALUE) + " " + TimeUnit.DAYS.toMillis(Long.MIN_VALUE / 2)); // expect: 9223372036854775807 -9223372036854775808
        System.out.println(TimeUnit.SECONDS.toMinutes(119) + " " + TimeUnit.SECONDS.toMinutes(-119) + " " + TimeUnit.HOURS.toSeconds(2)); // expect: 1 -1 7200
        System.out.println(TimeUnit.MINUTES.convert(3, TimeUnit.HOURS) + " " + TimeUnit.HOURS.convert(179, TimeUnit.MINUTES) + " " + TimeUnit.NANOSECONDS.convert(1, TimeUnit.DAYS)); // expect: 180 2 86400000000000
        System.out.println(TimeUnit.MICROSECONDS.toMillis(1999) + " " + TimeUnit.DAYS.toHours(2) + " " + TimeUnit.NANOSECONDS.toMicros(5000) + " " + TimeUnit.MILLISECONDS.toSeconds(999)); // expect: 1 48 5 0
        System.out.println(TimeUnit.DAYS.toDays(3) + " " + TimeUnit.HOURS.toDays(49) + " " + TimeUnit.MINUTES.toHours(-61)); // expect: 3 2 -1
        TimeUnit[] all = TimeUnit.values();
        System.out.println(all.length + " " + all[0] + " " + all[6] + " " + TimeUnit.valueOf("HOURS").ordinal() + " " + TimeUnit.SECONDS.name()); // expect: 7 NANOSECONDS DAYS 5 SECONDS
        try {
            TimeUnit.valueOf("WEEKS");
        } catch (IllegalArgumentException e) {
            System.out.println(e.getClass().getName()); // expect: java.lang.IllegalArgumentException
        }
        long before = System.currentTimeMillis();
        TimeUnit.MILLISECONDS.sleep(20);
        TimeUnit.SECONDS.sleep(0);
        TimeUnit.SECONDS.sleep(-5);
        System.out.println(System.currentTimeMillis() - before >= 20); // expect: true
        Thread t = new Thread();
        t.start();
        TimeUnit.SECONDS.timedJoin(t, 5);
        System.out.println(t.isAlive()); // expect: false
    }
}
