package jt.util;

import java.util.Calendar;
import java.util.Date;
import java.util.TimeZone;

/**
 * Calendar fields of fixed-offset zones (UTC, GMT, Asia/Ho_Chi_Minh at UTC+7 in these years):
 * the epoch is Thursday 1970-01-01, set recomputes the instant and carries values out of range,
 * add moves months keeping the day within the month and other fields by fixed spans. A Date's
 * text is the standard "EEE MMM dd HH:mm:ss zzz yyyy" in the default zone (the host JDK runs
 * with Asia/Ho_Chi_Minh as its default zone).
 */
public class CalendarTime {
    static String fields(Calendar c) {
        return c.get(Calendar.ERA) + " " + c.get(Calendar.YEAR) + "-" + c.get(Calendar.MONTH) + "-" + c.get(Calendar.DAY_OF_MONTH)
                + " " + c.get(Calendar.HOUR_OF_DAY) + ":" + c.get(Calendar.MINUTE) + ":" + c.get(Calendar.SECOND)
                + "." + c.get(Calendar.MILLISECOND) + " dow " + c.get(Calendar.DAY_OF_WEEK) + " doy " + c.get(Calendar.DAY_OF_YEAR)
                + " h " + c.get(Calendar.HOUR) + " " + c.get(Calendar.AM_PM) + " dowim " + c.get(Calendar.DAY_OF_WEEK_IN_MONTH);
    }

    public static void main(String[] args) {
        TimeZone utc = TimeZone.getTimeZone("UTC");
        TimeZone gmt = TimeZone.getTimeZone("GMT");
        TimeZone hcm = TimeZone.getTimeZone("Asia/Ho_Chi_Minh");
        System.out.println(utc.getID() + " " + utc.getRawOffset() + " " + gmt.getID() + " " + gmt.getRawOffset() + " " + utc.useDaylightTime()); // expect: UTC 0 GMT 0 false
        System.out.println(hcm.getID() + " " + hcm.getRawOffset() + " " + hcm.useDaylightTime() + " " + hcm.getOffset(1, 2020, 0, 1, 4, 0)); // expect: Asia/Ho_Chi_Minh 25200000 false 25200000

        Calendar c = Calendar.getInstance(utc);
        c.setTimeInMillis(0);
        System.out.println(fields(c)); // expect: 1 1970-0-1 0:0:0.0 dow 5 doy 1 h 0 0 dowim 1
        c.setTimeInMillis(-1);
        System.out.println(fields(c)); // expect: 1 1969-11-31 23:59:59.999 dow 4 doy 365 h 11 1 dowim 5
        c.setTimeInMillis(1797270300000L);
        System.out.println(fields(c) + " " + c.getTimeInMillis()); // expect: 1 2026-11-14 17:45:0.0 dow 2 doy 348 h 5 1 dowim 2 1797270300000
        c.setTimeInMillis(951782400000L);
        System.out.println(fields(c)); // expect: 1 2000-1-29 0:0:0.0 dow 3 doy 60 h 0 0 dowim 5

        Calendar h = Calendar.getInstance(hcm);
        h.setTime(new Date(1797270300000L));
        System.out.println(fields(h) + " " + (h.getTimeZone() == hcm)); // expect: 1 2026-11-15 0:45:0.0 dow 3 doy 349 h 0 0 dowim 3 true
        h.setTimeZone(utc);
        System.out.println(fields(h) + " " + h.getTime().getTime()); // expect: 1 2026-11-14 17:45:0.0 dow 2 doy 348 h 5 1 dowim 2 1797270300000

        Calendar s = Calendar.getInstance(utc);
        s.setTimeInMillis(0);
        s.set(Calendar.YEAR, 2024);
        s.set(Calendar.MONTH, Calendar.FEBRUARY);
        s.set(Calendar.DAY_OF_MONTH, 29);
        s.set(Calendar.HOUR_OF_DAY, 13);
        s.set(Calendar.MINUTE, 5);
        s.set(Calendar.SECOND, 9);
        s.set(Calendar.MILLISECOND, 250);
        System.out.println(fields(s) + " " + s.getTimeInMillis()); // expect: 1 2024-1-29 13:5:9.250 dow 5 doy 60 h 1 1 dowim 5 1709211909250
        s.set(Calendar.HOUR, 3);
        System.out.println(fields(s)); // expect: 1 2024-1-29 15:5:9.250 dow 5 doy 60 h 3 1 dowim 5
        s.set(Calendar.AM_PM, Calendar.AM);
        System.out.println(fields(s)); // expect: 1 2024-1-29 3:5:9.250 dow 5 doy 60 h 3 0 dowim 5
        s.set(Calendar.MONTH, 13);
        System.out.println(fields(s)); // expect: 1 2025-2-1 3:5:9.250 dow 7 doy 60 h 3 0 dowim 1
        s.set(Calendar.DAY_OF_MONTH, 32);
        System.out.println(fields(s)); // expect: 1 2025-3-1 3:5:9.250 dow 3 doy 91 h 3 0 dowim 1
        s.set(Calendar.MINUTE, -1);
        System.out.println(fields(s)); // expect: 1 2025-3-1 2:59:9.250 dow 3 doy 91 h 2 0 dowim 1
        s.set(2021, Calendar.DECEMBER, 31, 23, 59, 59);
        System.out.println(fields(s)); // expect: 1 2021-11-31 23:59:59.250 dow 6 doy 365 h 11 1 dowim 5

        Calendar a = Calendar.getInstance(utc);
        a.setTimeInMillis(0);
        a.set(2024, Calendar.JANUARY, 31, 10, 0, 0);
        a.add(Calendar.MONTH, 1);
        System.out.println(fields(a)); // expect: 1 2024-1-29 10:0:0.0 dow 5 doy 60 h 10 0 dowim 5
        a.add(Calendar.YEAR, 1);
        System.out.println(fields(a)); // expect: 1 2025-1-28 10:0:0.0 dow 6 doy 59 h 10 0 dowim 4
        a.add(Calendar.MONTH, -14);
        System.out.println(fields(a)); // expect: 1 2023-11-28 10:0:0.0 dow 5 doy 362 h 10 0 dowim 4
        a.add(Calendar.DATE, 30);
        a.add(Calendar.HOUR_OF_DAY, 15);
        a.add(Calendar.MINUTE, 61);
        a.add(Calendar.SECOND, -3600);
        a.add(Calendar.MILLISECOND, 1500);
        System.out.println(fields(a)); // expect: 1 2024-0-28 1:1:1.500 dow 1 doy 28 h 1 0 dowim 4
        a.add(Calendar.WEEK_OF_YEAR, 2);
        a.add(Calendar.DAY_OF_WEEK, -1);
        a.add(Calendar.HOUR, 24);
        System.out.println(fields(a)); // expect: 1 2024-1-11 1:1:1.500 dow 1 doy 42 h 1 0 dowim 2

        Calendar early = Calendar.getInstance(utc);
        early.setTimeInMillis(1000);
        Calendar late = Calendar.getInstance(utc);
        late.setTimeInMillis(2000);
        System.out.println(early.before(late) + " " + early.after(late) + " " + late.after(early) + " " + early.before("x")); // expect: true false true false

        Date d = new Date(123456789L);
        Date e = new Date();
        e.setTime(123456789L);
        System.out.println(d.getTime() + " " + d.equals(e) + " " + d.hashCode() + " " + new Date(-5000000000L).hashCode()); // expect: 123456789 true 123456789 705032702
        System.out.println(new Date(1797270300000L)); // expect: Tue Dec 15 00:45:00 ICT 2026
        System.out.println(new Date(952214400000L + 9 * 3600000L + 61000L).toString()); // expect: Sun Mar 05 16:01:01 ICT 2000
        System.out.println(new Date(1000000000000L).toString().split(" ").length); // expect: 6
        System.out.println(Calendar.SUNDAY + " " + Calendar.SATURDAY + " " + Calendar.DECEMBER + " " + Calendar.PM + " " + Calendar.DATE); // expect: 1 7 11 1 5
    }
}
