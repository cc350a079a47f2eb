package jt.regex;

import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Greedy, lazy and possessive quantifiers, counted repetitions, empty loops that must not
 * spin, and find() walking over empty matches.
 */
public class Quantifiers {
    static String first(String regex, String text) {
        Matcher m = Pattern.compile(regex).matcher(text);
        return m.find() ? m.group() + "@" + m.start() : "none";
    }

    static String finds(String regex, String text) {
        Matcher m = Pattern.compile(regex).matcher(text);
        StringBuffer out = new StringBuffer();
        while (m.find()) {
            out.append('[').append(m.group()).append(']').append(m.start());
        }
        return out.toString();
    }

    public static void main(String[] args) {
        System.out.println(first("<.+>", "<a><b>")); // expect: <a><b>@0
        System.out.println(first("<.+?>", "<a><b>")); // expect: <a>@0
        System.out.println(first("a*", "aaab") + " " + first("a*?", "aaab")); // expect: aaa@0 @0
        System.out.println(first("a+?b", "aaab") + " " + first("a??b", "ab")); // expect: aaab@0 ab@0
        System.out.println(first("a++b", "aaab") + " " + first("x?+y", "xy")); // expect: aaab@0 xy@0
        System.out.println(first("\\d{2,3}", "1 12 1234") + " " + first("\\d{2,3}?", "1234")); // expect: 12@2 12@0
        System.out.println("aa".matches("a{2,3}") + " " + "aaa".matches("a{2,3}") + " " + "a".matches("a{2,3}") + " " + "aaaa".matches("a{2,3}")); // expect: true true false false
        System.out.println("aaaa".matches("a{2,}") + " " + "a".matches("a{2,}") + " " + "ab".matches("a{1}b{1}")); // expect: true false true
        System.out.println("a}".matches("a}") + " " + "{".matches("\\{")); // expect: true true
        System.out.println("abab".matches("(ab)*") + " " + "".matches("(ab)*") + " " + "aba".matches("(ab)*")); // expect: true true false
        // Loops whose body can match nothing still end.
        System.out.println("aaa".matches("(a*)*") + " " + "ab".matches("(a?)*b") + " " + "b".matches("(a*)+b")); // expect: true true true
        System.out.println("xxxy".matches("(x*)*y") + " " + "".matches("(|a)*")); // expect: true true
        System.out.println(finds("x*", "ab")); // expect: []0[]1[]2
        System.out.println(finds("a*", "baaac")); // expect: []0[aaa]1[]4[]5
        System.out.println(finds("\\d+", "a1b22c333")); // expect: [1]1[22]3[333]6
        System.out.println(finds("a|", "aba")); // expect: [a]0[]1[a]2[]3
    }
}
