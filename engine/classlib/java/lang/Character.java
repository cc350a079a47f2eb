package java.lang;

/**
 * The char box and the character tests. Case mapping and isLetter use the
 * machine's Unicode tables; digits and white space are ASCII only. valueOf
 * keeps no cache: every box is a new object.
 */
public final class Character implements Comparable<Character> {
    public static final int MIN_RADIX = 2;
    public static final int MAX_RADIX = 36;
    public static final char MIN_VALUE = '\u0000';
    public static final char MAX_VALUE = '\uffff';
    public static final Class<Character> TYPE = (Class<Character>) Class.getPrimitiveClass("char");

    private final char value;

    public Character(char value) {
        this.value = value;
    }

    public static Character valueOf(char c) {
        return new Character(c);
    }

    /** A char whose mapping is several chars or a supplementary one is left as it is. */
    public static native char toLowerCase(char ch);

    public static native char toUpperCase(char ch);

    public static native boolean isLetter(char ch);

    /** The char 0 when digit or radix is out of range. */
    public static native char forDigit(int digit, int radix);

    /** A char without a single-char upper-case mapping, such as U+00DF, is not lower case. */
    public static boolean isLowerCase(char ch) {
        return toUpperCase(ch) != ch;
    }

    public static boolean isUpperCase(char ch) {
        return toLowerCase(ch) != ch;
    }

    public static boolean isDigit(char ch) {
        return ch >= '0' && ch <= '9';
    }

    public static boolean isLetterOrDigit(char ch) {
        return isDigit(ch) || isLetter(ch);
    }

    public static boolean isWhitespace(char ch) {
        return ch == ' ' || (ch >= '\t' && ch <= '\r') || (ch >= '\u001c' && ch <= '\u001f');
    }

    public static boolean isSpaceChar(char ch) {
        return ch == ' ' || ch == '\u00a0';
    }

    public static int digit(char ch, int radix) {
        if (radix < MIN_RADIX || radix > MAX_RADIX) {
            return -1;
        }
        int d;
        if (ch >= '0' && ch <= '9') {
            d = ch - '0';
        } else if (ch >= 'a' && ch <= 'z') {
            d = ch - 'a' + 10;
        } else if (ch >= 'A' && ch <= 'Z') {
            d = ch - 'A' + 10;
        } else {
            return -1;
        }
        return d < radix ? d : -1;
    }

    public char charValue() {
        return value;
    }

    public String toString() {
        return String.valueOf(value);
    }

    public int hashCode() {
        return value;
    }

    public boolean equals(Object other) {
        return other instanceof Character && ((Character) other).value == value;
    }

    public int compareTo(Character other) {
        return value - other.value;
    }
}
