package jt.util;

import java.io.ByteArrayInputStream;
import java.util.Scanner;

/**
 * Scanner splits its input at white space by default or at a given literal delimiter, reads
 * numbers and lines (a carriage return before the line end is dropped), takes the whole rest
 * with \A, and refuses to work once closed.
 */
public class ScannerTokens {
    public static void main(String[] args) {
        Scanner s = new Scanner("  12 abc\t-7 3.5\n\nnext line\r\nlast");
        System.out.println(s.hasNextInt() + " " + s.nextInt() + " " + s.hasNextInt() + " " + s.hasNext() + " " + s.next()); // expect: true 12 false true abc
        System.out.println(s.hasNextLong() + " " + s.nextLong() + " " + s.hasNextDouble() + " " + s.nextDouble()); // expect: true -7 true 3.5
        System.out.println("[" + s.nextLine() + "] [" + s.nextLine() + "] [" + s.nextLine() + "]"); // expect: [] [] [next line]
        System.out.println(s.hasNextLine() + " [" + s.nextLine() + "] " + s.hasNextLine() + " " + s.hasNext()); // expect: true [last] false false
        try {
            s.nextLine();
        } catch (RuntimeException e) {
            System.out.println("nextLine at end " + e.getClass().getName()); // expect: nextLine at end java.util.NoSuchElementException
        }
        try {
            s.next();
        } catch (RuntimeException e) {
            System.out.println("next at end " + e.getClass().getName()); // expect: next at end java.util.NoSuchElementException
        }

        Scanner csv = new Scanner("a,b,,c, d").useDelimiter(",");
        StringBuffer tokens = new StringBuffer();
        while (csv.hasNext()) {
            tokens.append('[').append(csv.next()).append(']');
        }
        System.out.println(tokens + " " + csv.delimiter()); // expect: [a][b][][c][ d] ,

        Scanner whole = new Scanner("first line\nsecond line\n").useDelimiter("\\A");
        System.out.println("[" + whole.next().replace('\n', '|') + "] " + whole.hasNext()); // expect: [first line|second line|] false

        Scanner bytes = new Scanner(new ByteArrayInputStream(new byte[] {'4', '2', ' ', 't', 'r', 'u', 'e', '\n', 'x'}));
        System.out.println(bytes.nextInt() + " " + bytes.hasNextBoolean() + " " + bytes.nextBoolean() + " [" + bytes.nextLine() + "] " + bytes.next()); // expect: 42 true true [] x
        Scanner mixed = new Scanner(new ByteArrayInputStream(new byte[] {'7', '\n', 'n', 'a', 'm', 'e', '\n'}), "UTF-8");
        System.out.println(mixed.nextInt() + " [" + mixed.nextLine() + "] [" + mixed.nextLine() + "] " + mixed.hasNextLine()); // expect: 7 [] [name] false
        mixed.close();
        mixed.close();
        try {
            mixed.hasNext();
        } catch (IllegalStateException e) {
            System.out.println("closed " + e.getClass().getName()); // expect: closed java.lang.IllegalStateException
        }
        try {
            new Scanner("x").remove();
        } catch (UnsupportedOperationException e) {
            System.out.println("remove " + e.getClass().getName()); // expect: remove java.lang.UnsupportedOperationException
        }
    }
}
