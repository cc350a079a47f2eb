package jt.regex;

import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * split with positive, zero and negative limits, String.split through the regex path,
 * replaceAll and replaceFirst with group references and escapes, appendReplacement and
 * appendTail, quoteReplacement, and String.matches.
 */
public class SplitReplace {
    static String join(String[] parts) {
        StringBuffer out = new StringBuffer();
        out.append(parts.length).append(':');
        for (int i = 0; i < parts.length; i++) {
            out.append('<').append(parts[i]).append('>');
        }
        return out.toString();
    }

    static String name(Throwable t) {
        return t.getClass().getName();
    }

    public static void main(String[] args) {
        System.out.println(join("a1b22c".split("\\d+"))); // expect: 3:<a><b><c>
        System.out.println(join("1a".split("\\d"))); // expect: 2:<><a>
        System.out.println(join("a, b,c ,d".split("\\s*,\\s*"))); // expect: 4:<a><b><c><d>
        System.out.println(join("a:b:c:d".split("[:]", 2))); // expect: 2:<a><b:c:d>
        System.out.println(join("a:b::".split("[:]"))); // expect: 2:<a><b>
        System.out.println(join("a:b::".split("[:]", -1))); // expect: 4:<a><b><><>
        System.out.println(join("abc".split(""))); // expect: 3:<a><b><c>
        System.out.println(join("x".split("y")) + " " + join("".split(",")) + " " + join(",".split(","))); // expect: 1:<x> 1:<> 0:
        System.out.println(join("a|b|c".split("\\|")) + " " + join("a.b".split("."))); // expect: 3:<a><b><c> 0:
        System.out.println(join(Pattern.compile("-").split("x-y-z", 5))); // expect: 3:<x><y><z>

        System.out.println("2024-01-31".replaceAll("(\\d+)-(\\d+)-(\\d+)", "$3/$2/$1")); // expect: 31/01/2024
        System.out.println("aaa".replaceAll("a", "b") + " " + "aaa".replaceFirst("a", "b")); // expect: bbb baa
        System.out.println("a.b.c".replaceAll("\\.", "\\$") + " " + "x".replaceAll("x", "\\\\")); // expect: a$b$c \
        System.out.println("abc".replaceAll("", "-") + " " + "hello world".replaceAll("o", "[$0]")); // expect: -a-b-c- hell[o] w[o]rld
        System.out.println("a1b2".replaceAll("(\\d)", Matcher.quoteReplacement("$1\\"))); // expect: a$1\b$1\
        try {
            "abc".replaceAll("b", "$2");
        } catch (IndexOutOfBoundsException e) {
            System.out.println(name(e)); // expect: java.lang.IndexOutOfBoundsException
        }
        try {
            "abc".replaceAll("b", "$x");
        } catch (IllegalArgumentException e) {
            System.out.println(name(e)); // expect: java.lang.IllegalArgumentException
        }

        Matcher m = Pattern.compile("(\\w+)=(\\d+)").matcher("a=1, bb=22, c=x");
        StringBuffer sb = new StringBuffer();
        while (m.find()) {
            m.appendReplacement(sb, "$2:$1");
        }
        m.appendTail(sb);
        System.out.println(sb); // expect: 1:a, 22:bb, c=x
        System.out.println(Matcher.quoteReplacement("a$b\\c")); // expect: a\$b\\c

        System.out.println("hello".matches("h.*o") + " " + "hello".matches("ell") + " " + Pattern.matches("[0-9]+", "12345")); // expect: true false true
        m = Pattern.compile("ab").matcher("abc");
        System.out.println(m.lookingAt() + " " + m.end() + " " + m.matches()); // expect: true 2 false
    }
}
