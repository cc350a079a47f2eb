package jt.regex;

import java.util.regex.Pattern;
import java.util.regex.PatternSyntaxException;

/** Malformed expressions are refused with a PatternSyntaxException giving the place. */
public class Syntax {
    static void compile(String regex) {
        try {
            Pattern.compile(regex);
            System.out.println("compiled " + regex);
        } catch (PatternSyntaxException e) {
            System.out.println(e.getDescription() + " at " + e.getIndex() + " in " + e.getPattern());
        }
    }

    public static void main(String[] args) {
        compile("*a"); // expect: Dangling meta character '*' at 0 in *a
        compile("a|*"); // expect: Dangling meta character '*' at 2 in a|*
        compile("(a"); // expect: Unclosed group at 2 in (a
        compile("a{3,2}"); // expect: Illegal repetition range at 5 in a{3,2}
        compile("\\"); // expect: Unexpected internal error at 1 in \
        compile("\\xZ1"); // expect: Illegal hexadecimal escape sequence at 2 in \xZ1
        compile("x{2}{3}"); // expect: compiled x{2}{3}
        try {
            "x".matches("(x");
        } catch (IllegalArgumentException e) {
            System.out.println(e instanceof PatternSyntaxException); // expect: true
        }
        try {
            Pattern.compile(null);
        } catch (NullPointerException e) {
            System.out.println("null"); // expect: null
        }
    }
}
