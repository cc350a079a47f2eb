package jt.time;

import java.time.DateTimeException;
import java.time.LocalTime;

/** Times of day: construction with range checks, parsing, arithmetic around midnight, text. */
public class Times {
    public static void main(String[] args) {
        try {
            LocalTime.of(24, 0);
        } catch (DateTimeException e) {
            System.out.println(e.getMessage()); // expect: Invalid value for HourOfDay (valid values 0 - 23): 24
        }
        try {
            LocalTime.of(1, 60);
        } catch (DateTimeException e) {
            System.out.println(e.getMessage()); // expect: Invalid value for MinuteOfHour (valid values 0 - 59): 60
        }
        try {
            LocalTime.of(1, 2, 3, 1000000000);
        } catch (DateTimeException e) {
            System.out.println(e.getMessage()); // expect: Invalid value for NanoOfSecond (valid values 0 - 999999999): 1000000000
        }
        try {
            LocalTime.ofSecondOfDay(86400);
        } catch (DateTimeException e) {
            System.out.println(e.getMessage()); // expect: Invalid value for SecondOfDay (valid values 0 - 86399): 86400
        }
        System.out.println(LocalTime.parse("07:05") + " " + LocalTime.parse("07:05:09") + " " + LocalTime.parse("23:59:59.999999999")); // expect: 07:05 07:05:09 23:59:59.999999999
        LocalTime t = LocalTime.parse("07:05:09.5");
        System.out.println(t.getNano() + " " + t + " " + LocalTime.parse("00:00:00.000123")); // expect: 500000000 07:05:09.500 00:00:00.000123
        try {
            LocalTime.parse("7:05");
        } catch (DateTimeException e) {
            System.out.println("unparsed"); // expect: unparsed
        }
        try {
            LocalTime.parse("25:00");
        } catch (DateTimeException e) {
            System.out.println("unparsed"); // expect: unparsed
        }
        System.out.println(LocalTime.of(23, 59).plusMinutes(2) + " " + LocalTime.of(0, 0).minusSeconds(1) + " " + LocalTime.of(1, 0).plusHours(47)); // expect: 00:01 23:59:59 00:00
        System.out.println(LocalTime.of(12, 0, 1, 5).minusHours(13) + " " + LocalTime.NOON.plusSeconds(-86401) + " " + LocalTime.MIDNIGHT.minusMinutes(1441)); // expect: 23:00:01.000000005 11:59:59 23:59
        System.out.println(LocalTime.MIN + " " + LocalTime.MAX + " " + LocalTime.NOON + " " + LocalTime.of(1, 2, 3)); // expect: 00:00 23:59:59.999999999 12:00 01:02:03
        LocalTime a = LocalTime.of(10, 30);
        LocalTime b = LocalTime.of(10, 30, 0, 1);
        System.out.println(a.isBefore(b) + " " + a.isAfter(b) + " " + a.compareTo(b) + " " + b.compareTo(a) + " " + a.compareTo(LocalTime.of(10, 30))); // expect: true false -1 1 0
        System.out.println(a.equals(LocalTime.of(10, 30)) + " " + a.equals(b) + " " + a.hashCode() + " " + b.hashCode()); // expect: true false -7163296 -7163295
        System.out.println(a.withHour(3) + " " + a.withMinute(1) + " " + a.withSecond(2) + " " + a.withNano(3000) + " " + a.toSecondOfDay()); // expect: 03:30 10:01 10:30:02 10:30:00.000003 37800
        System.out.println(a.getHour() + " " + a.getMinute() + " " + a.getSecond() + " " + LocalTime.ofSecondOfDay(3661)); // expect: 10 30 0 01:01:01
        LocalTime now = LocalTime.now();
        System.out.println(now.getHour() >= 0 && now.getHour() < 24 && now.getNano() >= 0); // expect: true
    }
}
