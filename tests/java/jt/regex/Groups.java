package jt.regex;

import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Capturing and non-capturing groups, alternation, back-references, group positions, and
 * the state errors of a Matcher without a match or with a group number out of range.
 */
public class Groups {
    static String name(Throwable t) {
        return t.getClass().getName();
    }

    static String all(Matcher m) {
        StringBuffer out = new StringBuffer();
        for (int g = 0; g <= m.groupCount(); g++) {
            if (g > 0) {
                out.append('|');
            }
            out.append(m.group(g)).append('@').append(m.start(g)).append('-').append(m.end(g));
        }
        return out.toString();
    }

    public static void main(String[] args) {
        Matcher m = Pattern.compile("(\\w+)@(\\w+)\\.com").matcher("mail bob@example.com now");
        System.out.println(m.find() + " " + m.groupCount()); // expect: true 2
        System.out.println(all(m)); // expect: bob@example.com@5-20|bob@5-8|example@9-16
        System.out.println(m.find()); // expect: false

        m = Pattern.compile("(a)|(b)").matcher("b");
        System.out.println(m.matches() + " " + all(m)); // expect: true b@0-1|null@-1--1|b@0-1

        m = Pattern.compile("(?:ab)+(c)").matcher("ababc");
        System.out.println(m.matches() + " " + m.groupCount() + " " + m.group(1)); // expect: true 1 c

        m = Pattern.compile("((a)(b(c)))").matcher("abc");
        System.out.println(m.matches() + " " + all(m)); // expect: true abc@0-3|abc@0-3|a@0-1|bc@1-3|c@2-3

        // A group in a loop keeps the last iteration.
        m = Pattern.compile("(\\d)+").matcher("1234");
        System.out.println(m.matches() + " " + m.group(1) + " " + m.start(1)); // expect: true 4 3

        m = Pattern.compile("(\\w)\\1").matcher("abccd");
        System.out.println(m.find() + " " + m.group() + " " + m.start()); // expect: true cc 2
        System.out.println("abab".matches("(ab)\\1") + " " + "abba".matches("(ab)\\1")); // expect: true false

        System.out.println("cat".matches("cat|dog") + " " + "dog".matches("cat|dog") + " " + "cow".matches("cat|dog")); // expect: true true false
        System.out.println("abd".matches("a(b|bc)d") + " " + "abcd".matches("a(b|bc)d")); // expect: true true
        m = Pattern.compile("a|ab").matcher("ab");
        System.out.println(m.find() + " " + m.group()); // expect: true a

        m = Pattern.compile("(x)").matcher("y");
        try {
            m.group();
        } catch (IllegalStateException e) {
            System.out.println(name(e)); // expect: java.lang.IllegalStateException
        }
        m = Pattern.compile("(x)").matcher("x");
        m.find();
        try {
            m.group(2);
        } catch (IndexOutOfBoundsException e) {
            System.out.println(name(e)); // expect: java.lang.IndexOutOfBoundsException
        }
        try {
            m.find(5);
        } catch (IndexOutOfBoundsException e) {
            System.out.println(name(e)); // expect: java.lang.IndexOutOfBoundsException
        }
        System.out.println(m.find(0) + " " + m.start()); // expect: true 0
    }
}
