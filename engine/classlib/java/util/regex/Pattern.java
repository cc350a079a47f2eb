package java.util.regex;

import java.util.Vector;

/**
 * A compiled regular expression. The expression is parsed into a tree of
 * nodes, and the tree is emitted as a small program held in three int arrays
 * (op, arg, arg2) that a Matcher runs with an explicit backtracking stack and
 * a step budget. Syntax the engine does not support is refused with a
 * PatternSyntaxException; of the flags only CASE_INSENSITIVE, MULTILINE,
 * LITERAL and DOTALL change the matching.
 */
public final class Pattern {
    public static final int UNIX_LINES = 1;
    public static final int CASE_INSENSITIVE = 2;
    public static final int COMMENTS = 4;
    public static final int MULTILINE = 8;
    public static final int LITERAL = 16;
    public static final int DOTALL = 32;
    public static final int UNICODE_CASE = 64;
    public static final int CANON_EQ = 128;
    public static final int UNICODE_CHARACTER_CLASS = 256;

    // The instructions of the program.
    static final int CHAR = 1;
    static final int ANY = 2;
    static final int CLASS = 3;
    static final int SPLIT = 4;
    static final int JMP = 5;
    static final int SAVE = 6;
    static final int BOL = 7;
    static final int EOL = 8;
    static final int WORDB = 9;
    static final int NWORDB = 10;
    static final int MATCH = 11;
    static final int LOOPSET = 12;
    static final int LOOPCHK = 13;
    static final int BACKREF = 14;

    private final String regex;
    private final int flags;
    int[] op = new int[16];
    int[] arg = new int[16];
    int[] arg2 = new int[16];
    int size;
    /** The CharClass of each CLASS instruction, by its arg. */
    final Vector classes = new Vector();
    int groups;
    /** Slots that guard loops whose body can match the empty string. */
    int loops;
    private CharClass[] classTable;

    private Pattern(String regex, int flags) {
        if (regex == null) {
            throw new NullPointerException();
        }
        this.regex = regex;
        this.flags = flags;
        String text = (flags & LITERAL) != 0 ? quote(regex) : regex;
        Node tree = new Parser(this, text).parse();
        emit(SAVE, 0, 0);
        tree.emit(this);
        emit(SAVE, 1, 0);
        emit(MATCH, 0, 0);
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

    /** The text as a pattern that matches it literally. */
    public static String quote(String text) {
        if (text.indexOf("\\E") < 0) {
            return "\\Q" + text + "\\E";
        }
        StringBuffer out = new StringBuffer("\\Q");
        int done = 0;
        int at;
        while ((at = text.indexOf("\\E", done)) >= 0) {
            out.append(text.substring(done, at)).append("\\E\\\\E\\Q");
            done = at + 2;
        }
        return out.append(text.substring(done)).append("\\E").toString();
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

    /** Appends one instruction and returns its position. */
    int emit(int o, int a, int b) {
        if (size == op.length) {
            op = grow(op);
            arg = grow(arg);
            arg2 = grow(arg2);
        }
        op[size] = o;
        arg[size] = a;
        arg2[size] = b;
        return size++;
    }

    private static int[] grow(int[] a) {
        int[] grown = new int[a.length * 2];
        System.arraycopy(a, 0, grown, 0, a.length);
        return grown;
    }

    /** The classes by index, as an array the matching loop reads directly. */
    CharClass[] classArray() {
        if (classTable == null) {
            CharClass[] table = new CharClass[classes.size()];
            classes.copyInto(table);
            classTable = table;
        }
        return classTable;
    }

    static boolean isWord(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }

    static boolean isDigit(char c) {
        return c >= '0' && c <= '9';
    }

    static boolean isSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\u000B';
    }

    /** Recursive descent over the expression; i is the position in it. */
    static final class Parser {
        final Pattern pattern;
        final String s;
        int i;

        Parser(Pattern pattern, String s) {
            this.pattern = pattern;
            this.s = s;
        }

        PatternSyntaxException error(String description) {
            return new PatternSyntaxException(description, s, i);
        }

        boolean at(char c) {
            return i < s.length() && s.charAt(i) == c;
        }

        Node parse() {
            Node tree = alternation();
            if (i < s.length()) {
                throw error("Unmatched closing ')'");
            }
            return tree;
        }

        Node alternation() {
            Node first = concatenation();
            if (!at('|')) {
                return first;
            }
            Vector options = new Vector();
            options.addElement(first);
            while (at('|')) {
                i++;
                options.addElement(concatenation());
            }
            return new Alt(nodes(options));
        }

        Node concatenation() {
            Vector items = new Vector();
            while (i < s.length() && !at('|') && !at(')')) {
                Node atom;
                if (s.startsWith("\\Q", i)) {
                    // Quoted text: every char but the last is a plain item, so that a
                    // quantifier after the quote applies to its last char.
                    atom = quoted(items);
                    if (atom == null) {
                        continue;
                    }
                } else {
                    atom = atom();
                }
                items.addElement(quantifiers(atom));
            }
            if (items.size() == 1) {
                return (Node) items.elementAt(0);
            }
            return new Cat(nodes(items));
        }

        /** Adds the quoted chars but the last to items and returns the last, or null when empty. */
        Node quoted(Vector items) {
            i += 2;
            int end = s.indexOf("\\E", i);
            if (end < 0) {
                end = s.length();
            }
            Node last = null;
            for (; i < end; i++) {
                if (last != null) {
                    items.addElement(last);
                }
                last = new Lit(s.charAt(i));
            }
            i = Math.min(end + 2, s.length());
            return last;
        }

        static Node[] nodes(Vector v) {
            Node[] out = new Node[v.size()];
            v.copyInto(out);
            return out;
        }

        Node quantifiers(Node atom) {
            for (;;) {
                if (i >= s.length()) {
                    return atom;
                }
                char c = s.charAt(i);
                int min;
                int max;
                if (c == '*') {
                    min = 0;
                    max = -1;
                    i++;
                } else if (c == '+') {
                    min = 1;
                    max = -1;
                    i++;
                } else if (c == '?') {
                    min = 0;
                    max = 1;
                    i++;
                } else if (c == '{' && braceAhead()) {
                    i++;
                    min = number();
                    max = min;
                    if (at(',')) {
                        i++;
                        max = at('}') ? -1 : number();
                    }
                    if (max != -1 && max < min) {
                        throw error("Illegal repetition range");
                    }
                    i++;
                } else {
                    return atom;
                }
                boolean greedy = true;
                if (at('?')) {
                    greedy = false;
                    i++;
                } else if (at('+')) {
                    i++;
                }
                atom = new Rep(atom, min, max, greedy);
            }
        }

        /** A '{' at i opens {n}, {n,} or {n,m}. */
        boolean braceAhead() {
            int k = i + 1;
            int digits = 0;
            while (k < s.length() && isDigit(s.charAt(k))) {
                k++;
                digits++;
            }
            if (digits == 0 || k >= s.length()) {
                return false;
            }
            if (s.charAt(k) == '}') {
                return true;
            }
            if (s.charAt(k) != ',') {
                return false;
            }
            k++;
            while (k < s.length() && isDigit(s.charAt(k))) {
                k++;
            }
            return k < s.length() && s.charAt(k) == '}';
        }

        /** The decimal digits at i; a count beyond an int is an illegal range. */
        int number() {
            long n = 0;
            while (i < s.length() && isDigit(s.charAt(i))) {
                n = n * 10 + (s.charAt(i) - '0');
                if (n > Integer.MAX_VALUE) {
                    throw error("Illegal repetition range");
                }
                i++;
            }
            return (int) n;
        }

        Node atom() {
            char c = s.charAt(i);
            switch (c) {
                case '.':
                    i++;
                    return new Simple(ANY, 0);
                case '^':
                    i++;
                    return new Simple(BOL, 0);
                case '$':
                    i++;
                    return new Simple(EOL, 0);
                case '(':
                    return group();
                case '[':
                    return charClass();
                case '\\':
                    return escape();
                case '*':
                case '+':
                case '?':
                    throw error("Dangling meta character '" + c + "'");
                default:
                    i++;
                    return new Lit(c);
            }
        }

        Node group() {
            i++;
            int index;
            if (at('?')) {
                if (i + 1 < s.length() && s.charAt(i + 1) == ':') {
                    i += 2;
                    index = 0;
                } else {
                    throw error("Unsupported group construct");
                }
            } else {
                index = ++pattern.groups;
            }
            Node body = alternation();
            if (!at(')')) {
                throw error("Unclosed group");
            }
            i++;
            return new Group(body, index);
        }

        Node named(int bits) {
            CharClass cc = new CharClass();
            cc.named = bits;
            return classNode(cc);
        }

        Node classNode(CharClass cc) {
            pattern.classes.addElement(cc);
            return new Simple(CLASS, pattern.classes.size() - 1);
        }

        /** The bit of a named class escape letter, or 0. */
        static int namedBit(char c) {
            switch (c) {
                case 'd': return CharClass.DIGIT;
                case 's': return CharClass.SPACE;
                case 'w': return CharClass.WORD;
                case 'D': return CharClass.NON_DIGIT;
                case 'S': return CharClass.NON_SPACE;
                case 'W': return CharClass.NON_WORD;
                default: return 0;
            }
        }

        Node escape() {
            i++;
            if (i >= s.length()) {
                throw error("Unexpected internal error");
            }
            char c = s.charAt(i);
            int bit = namedBit(c);
            if (bit != 0) {
                i++;
                return named(bit);
            }
            switch (c) {
                case 'b':
                    i++;
                    return new Simple(WORDB, 0);
                case 'B':
                    i++;
                    return new Simple(NWORDB, 0);
                case 'A':
                    i++;
                    return new Simple(BOL, 1);
                case 'Z':
                case 'z':
                    i++;
                    return new Simple(EOL, 1);
                default:
                    break;
            }
            if (c >= '1' && c <= '9') {
                i++;
                return new Simple(BACKREF, c - '0');
            }
            return new Lit(literalEscape());
        }

        /** The char of a literal escape whose letter is at i; moves past it. */
        char literalEscape() {
            char c = s.charAt(i++);
            switch (c) {
                case 't': return '\t';
                case 'n': return '\n';
                case 'r': return '\r';
                case 'f': return '\f';
                case 'a': return '\u0007';
                case 'e': return '\u001B';
                case '0': {
                    int v = 0;
                    for (int k = 0; k < 3 && i < s.length() && s.charAt(i) >= '0' && s.charAt(i) <= '7'; k++) {
                        v = v * 8 + (s.charAt(i++) - '0');
                    }
                    return (char) v;
                }
                case 'x': return (char) hex(2);
                case 'u': return (char) hex(4);
                case 'c':
                    if (i >= s.length()) {
                        throw error("Unexpected internal error");
                    }
                    return (char) (s.charAt(i++) ^ 64);
                default:
                    break;
            }
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_') {
                i--;
                throw error("Illegal/unsupported escape sequence");
            }
            return c;
        }

        int hex(int digits) {
            int v = 0;
            for (int k = 0; k < digits; k++) {
                int d = i < s.length() ? Character.digit(s.charAt(i), 16) : -1;
                if (d < 0) {
                    throw error("Illegal hexadecimal escape sequence");
                }
                v = v * 16 + d;
                i++;
            }
            return v;
        }

        Node charClass() {
            i++;
            CharClass cc = new CharClass();
            if (at('^')) {
                cc.negate = true;
                i++;
            }
            boolean first = true;
            for (;;) {
                if (i >= s.length()) {
                    throw error("Unclosed character class");
                }
                char c = s.charAt(i);
                if (c == ']' && !first) {
                    i++;
                    return classNode(cc);
                }
                first = false;
                if (c == '[') {
                    throw error("Nested character classes are not supported");
                }
                int low;
                if (c == '\\') {
                    i++;
                    if (i >= s.length()) {
                        throw error("Unclosed character class");
                    }
                    int bit = namedBit(s.charAt(i));
                    if (bit != 0) {
                        cc.named |= bit;
                        i++;
                        continue;
                    }
                    low = literalEscape();
                } else {
                    low = c;
                    i++;
                }
                if (i + 1 < s.length() && s.charAt(i) == '-' && s.charAt(i + 1) != ']') {
                    i++;
                    int high;
                    char d = s.charAt(i);
                    if (d == '\\') {
                        i++;
                        if (i >= s.length()) {
                            throw error("Unclosed character class");
                        }
                        high = literalEscape();
                    } else if (d == '[') {
                        throw error("Nested character classes are not supported");
                    } else {
                        high = d;
                        i++;
                    }
                    if (high < low) {
                        throw error("Illegal character range");
                    }
                    cc.add(low, high);
                } else {
                    cc.add(low, low);
                }
            }
        }
    }

    /** A piece of the parsed expression that can emit itself into a program. */
    abstract static class Node {
        abstract void emit(Pattern p);

        abstract boolean canBeEmpty();
    }

    static final class Lit extends Node {
        final char c;

        Lit(char c) {
            this.c = c;
        }

        void emit(Pattern p) {
            p.emit(CHAR, c, 0);
        }

        boolean canBeEmpty() {
            return false;
        }
    }

    /** One instruction of its own: ANY, CLASS, BOL, EOL, WORDB, NWORDB or BACKREF. */
    static final class Simple extends Node {
        final int op;
        final int arg;

        Simple(int op, int arg) {
            this.op = op;
            this.arg = arg;
        }

        void emit(Pattern p) {
            p.emit(op, arg, 0);
        }

        boolean canBeEmpty() {
            return op != ANY && op != CLASS;
        }
    }

    /** A group; index 0 is a non-capturing group. */
    static final class Group extends Node {
        final Node body;
        final int index;

        Group(Node body, int index) {
            this.body = body;
            this.index = index;
        }

        void emit(Pattern p) {
            if (index > 0) {
                p.emit(SAVE, 2 * index, 0);
            }
            body.emit(p);
            if (index > 0) {
                p.emit(SAVE, 2 * index + 1, 0);
            }
        }

        boolean canBeEmpty() {
            return body.canBeEmpty();
        }
    }

    static final class Cat extends Node {
        final Node[] items;

        Cat(Node[] items) {
            this.items = items;
        }

        void emit(Pattern p) {
            for (int k = 0; k < items.length; k++) {
                items[k].emit(p);
            }
        }

        boolean canBeEmpty() {
            for (int k = 0; k < items.length; k++) {
                if (!items[k].canBeEmpty()) {
                    return false;
                }
            }
            return true;
        }
    }

    static final class Alt extends Node {
        final Node[] options;

        Alt(Node[] options) {
            this.options = options;
        }

        void emit(Pattern p) {
            int last = options.length - 1;
            int[] jumps = new int[last];
            for (int k = 0; k < last; k++) {
                int split = p.emit(SPLIT, 0, 0);
                p.arg[split] = split + 1;
                options[k].emit(p);
                jumps[k] = p.emit(JMP, 0, 0);
                p.arg2[split] = p.size;
            }
            options[last].emit(p);
            for (int k = 0; k < last; k++) {
                p.arg[jumps[k]] = p.size;
            }
        }

        boolean canBeEmpty() {
            for (int k = 0; k < options.length; k++) {
                if (options[k].canBeEmpty()) {
                    return true;
                }
            }
            return false;
        }
    }

    /** A repetition of min to max (-1: no limit) times, greedy or lazy. */
    static final class Rep extends Node {
        final Node body;
        final int min;
        final int max;
        final boolean greedy;

        Rep(Node body, int min, int max, boolean greedy) {
            this.body = body;
            this.min = min;
            this.max = max;
            this.greedy = greedy;
        }

        void emit(Pattern p) {
            for (int k = 0; k < min; k++) {
                body.emit(p);
            }
            if (max == -1) {
                // An iteration that consumes nothing would loop for ever: a guard slot
                // remembers where it started.
                int slot = -1;
                if (body.canBeEmpty()) {
                    slot = p.loops++;
                }
                int loop = p.emit(SPLIT, 0, 0);
                if (slot >= 0) {
                    p.emit(LOOPSET, slot, 0);
                }
                body.emit(p);
                if (slot >= 0) {
                    p.emit(LOOPCHK, slot, 0);
                }
                p.emit(JMP, loop, 0);
                target(p, loop, loop + 1, p.size);
            } else {
                int optional = max - min;
                int[] splits = new int[optional];
                for (int k = 0; k < optional; k++) {
                    splits[k] = p.emit(SPLIT, 0, 0);
                    body.emit(p);
                }
                for (int k = 0; k < optional; k++) {
                    target(p, splits[k], splits[k] + 1, p.size);
                }
            }
        }

        /** The split tries the body first when greedy, the way out first when lazy. */
        private void target(Pattern p, int split, int into, int out) {
            p.arg[split] = greedy ? into : out;
            p.arg2[split] = greedy ? out : into;
        }

        boolean canBeEmpty() {
            return min == 0 || body.canBeEmpty();
        }
    }

    /** A set of chars: inclusive ranges, named sets, and negation. */
    static final class CharClass {
        static final int DIGIT = 1;
        static final int SPACE = 2;
        static final int WORD = 4;
        static final int NON_DIGIT = 8;
        static final int NON_SPACE = 16;
        static final int NON_WORD = 32;

        int[] ranges = new int[8];
        int count;
        boolean negate;
        int named;

        void add(int low, int high) {
            if (count == ranges.length) {
                ranges = grow(ranges);
            }
            ranges[count++] = low;
            ranges[count++] = high;
        }

        boolean holds(char c) {
            for (int k = 0; k < count; k += 2) {
                if (c >= ranges[k] && c <= ranges[k + 1]) {
                    return true;
                }
            }
            if (named == 0) {
                return false;
            }
            return ((named & DIGIT) != 0 && isDigit(c))
                    || ((named & SPACE) != 0 && isSpace(c))
                    || ((named & WORD) != 0 && isWord(c))
                    || ((named & NON_DIGIT) != 0 && !isDigit(c))
                    || ((named & NON_SPACE) != 0 && !isSpace(c))
                    || ((named & NON_WORD) != 0 && !isWord(c));
        }

        boolean matches(char c, boolean fold) {
            boolean in = holds(c)
                    || (fold && (holds(Character.toLowerCase(c)) || holds(Character.toUpperCase(c))));
            return in != negate;
        }
    }
}
