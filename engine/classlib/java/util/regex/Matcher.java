package java.util.regex;

/** Finds successive matches of a Pattern in one input. Only group 0 exists so far. */
public final class Matcher {
    private final Pattern pattern;
    private String text;
    private int from;
    private int matchStart = -1;
    private int matchEnd;

    Matcher(Pattern pattern, CharSequence input) {
        this.pattern = pattern;
        this.text = input.toString();
    }

    public Pattern pattern() {
        return pattern;
    }

    public Matcher reset() {
        from = 0;
        matchStart = -1;
        matchEnd = 0;
        return this;
    }

    public Matcher reset(CharSequence input) {
        text = input.toString();
        return reset();
    }

    public boolean matches() {
        if (pattern.matchesWhole(text)) {
            matchStart = 0;
            matchEnd = text.length();
            return true;
        }
        matchStart = -1;
        return false;
    }

    /** An empty match moves the next search on by one char. */
    public boolean find() {
        if (from > text.length()) {
            matchStart = -1;
            return false;
        }
        int[] end = new int[1];
        int at = pattern.search(text, from, end);
        if (at < 0) {
            matchStart = -1;
            from = text.length() + 1;
            return false;
        }
        matchStart = at;
        matchEnd = end[0];
        from = matchEnd == at ? matchEnd + 1 : matchEnd;
        return true;
    }

    public int groupCount() {
        return 0;
    }

    private void requireMatch() {
        if (matchStart < 0) {
            throw new IllegalStateException("No match found");
        }
    }

    public String group() {
        requireMatch();
        return text.substring(matchStart, matchEnd);
    }

    public int start() {
        requireMatch();
        return matchStart;
    }

    public int end() {
        requireMatch();
        return matchEnd;
    }

    public String replaceAll(String replacement) {
        reset();
        StringBuffer out = new StringBuffer();
        int done = 0;
        while (find()) {
            out.append(text.substring(done, matchStart));
            appendExpanded(out, replacement);
            done = matchEnd;
        }
        out.append(text.substring(done));
        return out.toString();
    }

    public String replaceFirst(String replacement) {
        reset();
        if (!find()) {
            return text;
        }
        StringBuffer out = new StringBuffer();
        out.append(text.substring(0, matchStart));
        appendExpanded(out, replacement);
        out.append(text.substring(matchEnd));
        return out.toString();
    }

    /** A backslash takes the next char literally; $n names group n. */
    private void appendExpanded(StringBuffer out, String replacement) {
        int n = replacement.length();
        for (int i = 0; i < n; i++) {
            char c = replacement.charAt(i);
            if (c == '\\') {
                if (++i >= n) {
                    throw new IllegalArgumentException("character to be escaped is missing");
                }
                out.append(replacement.charAt(i));
            } else if (c == '$') {
                if (++i >= n || replacement.charAt(i) < '0' || replacement.charAt(i) > '9') {
                    throw new IllegalArgumentException("Illegal group reference");
                }
                int group = replacement.charAt(i) - '0';
                if (group != 0) {
                    throw new IndexOutOfBoundsException("No group " + group);
                }
                out.append(text.substring(matchStart, matchEnd));
            } else {
                out.append(c);
            }
        }
    }
}
