package java.util.regex;

/**
 * A compiled regular expression. Expressions without meta characters are
 * matched as plain text; the general engine is not part of this library
 * yet, so any other expression throws UnsupportedOperationException when it
 * is used.
 */
public final class Pattern {
    private static final String META = "\\^$.|?*+()[]{}";

    private final String regex;
    private final int flags;
    /** The text to look for when regex has no meta character, else null. */
    private final String literal;

    private Pattern(String regex, int flags) {
        if (regex == null) {
            throw new NullPointerException();
        }
        this.regex = regex;
        this.flags = flags;
        this.literal = flags == 0 && isLiteral(regex) ? regex : null;
    }

    private static boolean isLiteral(String regex) {
        for (int i = 0; i < regex.length(); i++) {
            if (META.indexOf(regex.charAt(i)) >= 0) {
                return false;
            }
        }
        return true;
    }

    public static Pattern compile(String regex) {
        return new Pattern(regex, 0);
    }

    public static Pattern compile(String regex, int flags) {
        return new Pattern(regex, flags);
    }

    public static boolean matches(String regex, CharSequence input) {
        return compile(regex).matcher(input).matches();
    }

    public String pattern() {
        return regex;
    }

    public String toString() {
        return regex;
    }

    public int flags() {
        return flags;
    }

    public Matcher matcher(CharSequence input) {
        return new Matcher(this, input);
    }

    public String[] split(CharSequence input) {
        return split(input, 0);
    }

    /** Pieces between matches; a zero-length match at 0 is skipped, trailing empties go when limit is 0. */
    public String[] split(CharSequence input, int limit) {
        String text = input.toString();
        Matcher m = matcher(text);
        String[] pieces = new String[8];
        int count = 0;
        int start = 0;
        while ((limit <= 0 || count < limit - 1) && m.find()) {
            if (m.end() == 0) {
                continue;
            }
            if (count == pieces.length) {
                pieces = grow(pieces);
            }
            pieces[count++] = text.substring(start, m.start());
            start = m.end();
        }
        if (start == 0 && count == 0) {
            return new String[] { text };
        }
        if (count == pieces.length) {
            pieces = grow(pieces);
        }
        pieces[count++] = text.substring(start);
        if (limit == 0) {
            while (count > 0 && pieces[count - 1].length() == 0) {
                count--;
            }
        }
        String[] result = new String[count];
        System.arraycopy(pieces, 0, result, 0, count);
        return result;
    }

    private static String[] grow(String[] pieces) {
        String[] grown = new String[pieces.length * 2];
        System.arraycopy(pieces, 0, grown, 0, pieces.length);
        return grown;
    }

    /** Start of the first match at or after from, or -1; sets end[0] to its end. */
    int search(String text, int from, int[] end) {
        if (literal == null) {
            throw new UnsupportedOperationException("regular expression: " + regex);
        }
        int at = text.indexOf(literal, from);
        end[0] = at + literal.length();
        return at;
    }

    boolean matchesWhole(String text) {
        if (literal == null) {
            throw new UnsupportedOperationException("regular expression: " + regex);
        }
        return text.equals(literal);
    }
}
