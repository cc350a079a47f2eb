package java.util.regex;

/**
 * Runs a Pattern's program over one input. An attempt at one start position
 * backtracks through an explicit stack of four parallel int arrays: resume
 * points (a slot of -1) and undo records that give a capture slot back its
 * old value. Each attempt may execute STEP_LIMIT instructions; past that it
 * fails as if nothing matched there, so a pathological expression costs a
 * bounded amount of work per start position instead of stalling the game.
 * The stacks only grow, by doubling, and are kept across attempts.
 */
public final class Matcher {
    static final int STEP_LIMIT = 2000000;

    private final Pattern pattern;
    private String text;
    /** The text's chars, read directly by the matching loop. */
    private char[] chars;
    /** (groups + 1) * 2 capture slots, then one slot per loop guard; -1 is unset. */
    private final int[] caps;
    private int from;
    private boolean matched;
    /** The last successful find matched the empty string. */
    private boolean emptyFind;
    private int appendPos;

    private int[] pcStack = new int[64];
    private int[] spStack = new int[64];
    private int[] slotStack = new int[64];
    private int[] oldStack = new int[64];

    Matcher(Pattern pattern, CharSequence input) {
        this.pattern = pattern;
        this.text = input.toString();
        this.chars = text.toCharArray();
        this.caps = new int[(pattern.groups + 1) * 2 + pattern.loops];
        reset();
    }

    public Pattern pattern() {
        return pattern;
    }

    public Matcher reset() {
        from = 0;
        matched = false;
        emptyFind = false;
        appendPos = 0;
        for (int k = 0; k < caps.length; k++) {
            caps[k] = -1;
        }
        return this;
    }

    public Matcher reset(CharSequence input) {
        text = input.toString();
        chars = text.toCharArray();
        return reset();
    }

    public boolean matches() {
        return first(true);
    }

    public boolean lookingAt() {
        return first(false);
    }

    private boolean first(boolean requireEnd) {
        matched = attempt(0, requireEnd);
        if (matched) {
            from = caps[1];
            emptyFind = false;
        }
        return matched;
    }

    public boolean find() {
        int start = emptyFind ? from + 1 : from;
        return search(start);
    }

    public boolean find(int start) {
        if (start < 0 || start > text.length()) {
            throw new IndexOutOfBoundsException("Illegal start index");
        }
        reset();
        return search(start);
    }

    private boolean search(int start) {
        for (int at = start; at <= text.length(); at++) {
            if (attempt(at, false)) {
                matched = true;
                from = caps[1];
                emptyFind = caps[0] == caps[1];
                return true;
            }
        }
        matched = false;
        return false;
    }

    public int groupCount() {
        return pattern.groups;
    }

    private void requireGroup(int group) {
        if (!matched) {
            throw new IllegalStateException("No match found");
        }
        if (group < 0 || group > pattern.groups) {
            throw new IndexOutOfBoundsException("No group " + group);
        }
    }

    public String group() {
        return group(0);
    }

    public String group(int group) {
        requireGroup(group);
        int s = caps[2 * group];
        int e = caps[2 * group + 1];
        return s < 0 || e < 0 ? null : text.substring(s, e);
    }

    public int start() {
        return start(0);
    }

    public int start(int group) {
        requireGroup(group);
        return caps[2 * group + 1] < 0 ? -1 : caps[2 * group];
    }

    public int end() {
        return end(0);
    }

    public int end(int group) {
        requireGroup(group);
        return caps[2 * group] < 0 ? -1 : caps[2 * group + 1];
    }

    public boolean hitEnd() {
        return matched && caps[1] == text.length();
    }

    public static String quoteReplacement(String s) {
        if (s.indexOf('\\') < 0 && s.indexOf('$') < 0) {
            return s;
        }
        StringBuffer out = new StringBuffer();
        for (int k = 0; k < s.length(); k++) {
            char c = s.charAt(k);
            if (c == '\\' || c == '$') {
                out.append('\\');
            }
            out.append(c);
        }
        return out.toString();
    }

    public String replaceAll(String replacement) {
        reset();
        StringBuffer out = new StringBuffer();
        while (find()) {
            appendReplacement(out, replacement);
        }
        appendTail(out);
        return out.toString();
    }

    public String replaceFirst(String replacement) {
        reset();
        StringBuffer out = new StringBuffer();
        if (find()) {
            appendReplacement(out, replacement);
        }
        appendTail(out);
        return out.toString();
    }

    /**
     * Appends the text since the last append and the replacement, in which \x
     * stands for x and $n for group n: the longest run of digits that is
     * still a group number.
     */
    public Matcher appendReplacement(StringBuffer sb, String replacement) {
        requireGroup(0);
        sb.append(text.substring(appendPos, caps[0]));
        int n = replacement.length();
        for (int k = 0; k < n; k++) {
            char c = replacement.charAt(k);
            if (c == '\\' && k + 1 < n) {
                sb.append(replacement.charAt(++k));
            } else if (c == '$') {
                if (k + 1 >= n || !Pattern.isDigit(replacement.charAt(k + 1))) {
                    throw new IllegalArgumentException("Illegal group reference");
                }
                int group = replacement.charAt(++k) - '0';
                if (group > pattern.groups) {
                    throw new IndexOutOfBoundsException("No group " + group);
                }
                while (k + 1 < n && Pattern.isDigit(replacement.charAt(k + 1))) {
                    int longer = group * 10 + (replacement.charAt(k + 1) - '0');
                    if (longer > pattern.groups) {
                        break;
                    }
                    group = longer;
                    k++;
                }
                String g = group(group);
                if (g != null) {
                    sb.append(g);
                }
            } else {
                sb.append(c);
            }
        }
        appendPos = caps[1];
        return this;
    }

    public StringBuffer appendTail(StringBuffer sb) {
        sb.append(text.substring(appendPos));
        return sb;
    }

    private static boolean folded(char a, char b) {
        return Character.toLowerCase(a) == Character.toLowerCase(b)
                || Character.toUpperCase(a) == Character.toUpperCase(b);
    }

    /** Doubles the four stacks together, keeping their entries. */
    private void growStacks() {
        pcStack = grow(pcStack);
        spStack = grow(spStack);
        slotStack = grow(slotStack);
        oldStack = grow(oldStack);
    }

    private static int[] grow(int[] a) {
        int[] grown = new int[a.length * 2];
        System.arraycopy(a, 0, grown, 0, a.length);
        return grown;
    }

    /** One attempt at start; on success caps hold the match. */
    private boolean attempt(int start, boolean requireEnd) {
        for (int k = 0; k < caps.length; k++) {
            caps[k] = -1;
        }
        final int[] op = pattern.op;
        final int[] arg = pattern.arg;
        final int[] arg2 = pattern.arg2;
        final char[] s = chars;
        final int n = s.length;
        final Pattern.CharClass[] classes = pattern.classArray();
        final int flags = pattern.flags();
        final boolean fold = (flags & Pattern.CASE_INSENSITIVE) != 0;
        final boolean multiline = (flags & Pattern.MULTILINE) != 0;
        final boolean dotall = (flags & Pattern.DOTALL) != 0;
        final int loopBase = (pattern.groups + 1) * 2;
        // The stacks live in locals while the attempt runs; a push that fills them grows
        // the fields and takes the new arrays.
        int[] pcs = pcStack;
        int[] sps = spStack;
        int[] slots = slotStack;
        int[] olds = oldStack;
        int budget = STEP_LIMIT;
        int top = 1;
        pcs[0] = 0;
        sps[0] = start;
        slots[0] = -1;
        while (top > 0) {
            top--;
            if (slots[top] >= 0) {
                caps[slots[top]] = olds[top];
                continue;
            }
            int pc = pcs[top];
            int sp = sps[top];
            run:
            for (;;) {
                if (--budget < 0) {
                    return false;
                }
                switch (op[pc]) {
                    case Pattern.CHAR:
                        if (sp >= n || (s[sp] != arg[pc] && !(fold && folded(s[sp], (char) arg[pc])))) {
                            break run;
                        }
                        sp++;
                        pc++;
                        break;
                    case Pattern.ANY: {
                        if (sp >= n) {
                            break run;
                        }
                        char c = s[sp];
                        if (!dotall && (c == '\n' || c == '\r')) {
                            break run;
                        }
                        sp++;
                        pc++;
                        break;
                    }
                    case Pattern.CLASS:
                        if (sp >= n || !classes[arg[pc]].matches(s[sp], fold)) {
                            break run;
                        }
                        sp++;
                        pc++;
                        break;
                    case Pattern.SPLIT:
                        if (top == pcs.length) {
                            growStacks();
                            pcs = pcStack;
                            sps = spStack;
                            slots = slotStack;
                            olds = oldStack;
                        }
                        pcs[top] = arg2[pc];
                        sps[top] = sp;
                        slots[top++] = -1;
                        pc = arg[pc];
                        break;
                    case Pattern.JMP:
                        pc = arg[pc];
                        break;
                    case Pattern.SAVE:
                    case Pattern.LOOPSET: {
                        int slot = op[pc] == Pattern.SAVE ? arg[pc] : loopBase + arg[pc];
                        if (top == pcs.length) {
                            growStacks();
                            pcs = pcStack;
                            sps = spStack;
                            slots = slotStack;
                            olds = oldStack;
                        }
                        slots[top] = slot;
                        olds[top++] = caps[slot];
                        caps[slot] = sp;
                        pc++;
                        break;
                    }
                    case Pattern.LOOPCHK:
                        if (caps[loopBase + arg[pc]] == sp) {
                            break run;
                        }
                        pc++;
                        break;
                    case Pattern.BOL:
                        if (!(sp == 0 || (arg[pc] == 0 && multiline && s[sp - 1] == '\n'))) {
                            break run;
                        }
                        pc++;
                        break;
                    case Pattern.EOL:
                        if (!(sp == n
                                || (arg[pc] == 0 && multiline && s[sp] == '\n')
                                || (arg[pc] == 0 && !multiline && sp == n - 1 && s[sp] == '\n'))) {
                            break run;
                        }
                        pc++;
                        break;
                    case Pattern.WORDB:
                    case Pattern.NWORDB: {
                        boolean before = sp > 0 && Pattern.isWord(s[sp - 1]);
                        boolean after = sp < n && Pattern.isWord(s[sp]);
                        if ((before != after) != (op[pc] == Pattern.WORDB)) {
                            break run;
                        }
                        pc++;
                        break;
                    }
                    case Pattern.BACKREF: {
                        int g = arg[pc];
                        if (g > pattern.groups || caps[2 * g] < 0 || caps[2 * g + 1] < 0) {
                            break run;
                        }
                        int gs = caps[2 * g];
                        int length = caps[2 * g + 1] - gs;
                        if (sp + length > n) {
                            break run;
                        }
                        for (int k = 0; k < length; k++) {
                            char a = s[sp + k];
                            char b = s[gs + k];
                            if (a != b && !(fold && folded(a, b))) {
                                break run;
                            }
                        }
                        sp += length;
                        pc++;
                        break;
                    }
                    case Pattern.MATCH:
                        if (requireEnd && sp != n) {
                            break run;
                        }
                        return true;
                    default:
                        throw new IllegalStateException("bad instruction " + op[pc]);
                }
            }
        }
        return false;
    }
}
