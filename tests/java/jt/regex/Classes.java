package jt.regex;

import java.util.regex.Pattern;

/**
 * Character classes and their negation, ranges, the named sets inside and outside classes,
 * the dot with and without DOTALL, anchors with and without MULTILINE, word boundaries,
 * escapes, quoting and case-insensitive matching.
 */
public class Classes {
    static boolean find(String regex, int flags, String text) {
        return Pattern.compile(regex, flags).matcher(text).find();
    }

    public static void main(String[] args) {
        System.out.println("b".matches("[abc]") + " " + "d".matches("[abc]") + " " + "d".matches("[^abc]") + " " + "a".matches("[^abc]")); // expect: true false true false
        System.out.println("m".matches("[a-z]") + " " + "M".matches("[a-z]") + " " + "5".matches("[a-z0-9]") + " " + "-".matches("[a-]")); // expect: true false true true
        System.out.println("]".matches("[]a]") + " " + "^".matches("[a^]") + " " + "&".matches("[a&b]")); // expect: true true true
        System.out.println("7".matches("\\d") + " " + "x".matches("\\D") + " " + " ".matches("\\s") + " " + "\t".matches("\\S")); // expect: true true true false
        System.out.println("_".matches("\\w") + " " + "é".matches("\\w") + " " + "!".matches("\\W")); // expect: true false true
        System.out.println("4".matches("[\\da-f]") + " " + "e".matches("[\\da-f]") + " " + " ".matches("[^\\s]") + " " + "z".matches("[\\W\\d]")); // expect: true true false false
        System.out.println("\n".matches(".") + " " + "\r".matches(".") + " " + "x".matches(".")); // expect: false false true
        System.out.println(Pattern.compile(".", Pattern.DOTALL).matcher("\n").matches()); // expect: true
        System.out.println(find("^b", 0, "a\nb") + " " + find("^b", Pattern.MULTILINE, "a\nb") + " " + find("a$", Pattern.MULTILINE, "a\nb")); // expect: false true true
        System.out.println(find("\\Ab", Pattern.MULTILINE, "a\nb") + " " + find("a$", 0, "a\n") + " " + find("a\\z", 0, "a\n")); // expect: false true false
        System.out.println(find("\\bcat\\b", 0, "a cat.") + " " + find("\\bcat\\b", 0, "concat") + " " + find("\\Bcat", 0, "concat")); // expect: true false true
        System.out.println("\t\n".matches("\\t\\n") + " " + "A".matches("\\x41") + " " + "A".matches("\\u0041") + " " + "A".matches("\\0101")); // expect: true true true true
        System.out.println("a.b".matches("a\\.b") + " " + "axb".matches("a\\.b") + " " + "a+b".matches("a\\Q+\\Eb")); // expect: true false true
        System.out.println("1+1=2".matches(Pattern.quote("1+1=2")) + " " + Pattern.quote("a\\Eb")); // expect: true \Qa\E\\E\Qb\E
        System.out.println(Pattern.compile("a.c", Pattern.LITERAL).matcher("a.c").matches() + " " + Pattern.compile("a.c", Pattern.LITERAL).matcher("abc").matches()); // expect: true false
        System.out.println(Pattern.compile("[a-c]x", Pattern.CASE_INSENSITIVE).matcher("BX").matches() + " " + Pattern.compile("hello", Pattern.CASE_INSENSITIVE).matcher("HeLLo").matches()); // expect: true true
        System.out.println(Pattern.compile("(a)\\1", Pattern.CASE_INSENSITIVE).matcher("aA").matches() + " " + Pattern.compile("[^a]", Pattern.CASE_INSENSITIVE).matcher("A").matches()); // expect: true false
        System.out.println(Pattern.compile("x", Pattern.MULTILINE | Pattern.DOTALL).flags()); // expect: 40
    }
}
