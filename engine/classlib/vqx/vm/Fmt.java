package vqx.vm;

/**
 * The printf-style formatter behind String.format and PrintStream.printf.
 * Specifier: %[index$][flags][width][.precision]conversion. The floating
 * conversions all write fixed-point text; there is no locale.
 */
public final class Fmt {
    private Fmt() {
    }

    public static String format(String fmt, Object[] args) {
        if (fmt == null) {
            throw new NullPointerException();
        }
        int n = fmt.length();
        StringBuilder out = new StringBuilder(n + 16);
        int nextArgument = 0;
        int i = 0;
        while (i < n) {
            char c = fmt.charAt(i++);
            if (c != '%') {
                out.append(c);
                continue;
            }
            if (i >= n) {
                throw new IllegalArgumentException("Format specifier '%'");
            }
            int specStart = i;
            int explicitIndex = -1;
            int j = i;
            while (j < n && isDigit(fmt.charAt(j))) {
                j++;
            }
            if (j > i && j < n && fmt.charAt(j) == '$') {
                explicitIndex = number(fmt, i, j);
                i = j + 1;
            }
            boolean left = false;
            boolean zero = false;
            boolean plus = false;
            boolean grouping = false;
            boolean space = false;
            for (; i < n; i++) {
                char f = fmt.charAt(i);
                if (f == '-') {
                    left = true;
                } else if (f == '0') {
                    zero = true;
                } else if (f == '+') {
                    plus = true;
                } else if (f == ',') {
                    grouping = true;
                } else if (f == ' ') {
                    space = true;
                } else if (f != '#') {
                    break;
                }
            }
            j = i;
            while (j < n && isDigit(fmt.charAt(j))) {
                j++;
            }
            int width = number(fmt, i, j);
            i = j;
            int precision = -1;
            if (i < n && fmt.charAt(i) == '.') {
                j = ++i;
                while (j < n && isDigit(fmt.charAt(j))) {
                    j++;
                }
                precision = number(fmt, i, j);
                i = j;
            }
            if (i >= n) {
                throw new IllegalArgumentException("Format specifier '%" + fmt.substring(specStart) + "'");
            }
            char conversion = fmt.charAt(i++);
            if (conversion == 'n') {
                out.append('\n');
                continue;
            }
            String text;
            if (conversion == '%') {
                text = "%";
            } else {
                int index = explicitIndex >= 0 ? explicitIndex - 1 : nextArgument++;
                if (args == null || index < 0 || index >= args.length) {
                    throw new IllegalArgumentException("Format specifier '%" + conversion + "'");
                }
                text = convert(conversion, args[index], width, precision, left, zero, plus, grouping, space);
            }
            out.append(pad(text, width, left));
        }
        return out.toString();
    }

    private static String convert(char conversion, Object arg, int width, int precision, boolean left,
            boolean zero, boolean plus, boolean grouping, boolean space) {
        boolean zeroPad = zero && !left;
        switch (conversion) {
            case 'd': {
                if (arg == null) {
                    return "null";
                }
                long v = ((Number) arg).longValue();
                String digits = v == Long.MIN_VALUE ? "9223372036854775808" : Long.toString(v < 0 ? -v : v);
                if (grouping) {
                    digits = group(digits);
                }
                String sign = v < 0 ? "-" : plus ? "+" : space ? " " : "";
                return sign + (zeroPad ? zeros(width - sign.length() - digits.length()) : "") + digits;
            }
            case 'x':
            case 'X':
            case 'o': {
                if (arg == null) {
                    return "null";
                }
                long v = ((Number) arg).longValue();
                if (arg instanceof Integer) {
                    v &= 0xffffffffL;
                } else if (arg instanceof Short) {
                    v &= 0xffffL;
                } else if (arg instanceof Byte) {
                    v &= 0xffL;
                }
                String digits = conversion == 'o' ? Long.toString(v, 8) : Long.toHexString(v);
                if (conversion == 'X') {
                    digits = digits.toUpperCase();
                }
                return (zeroPad ? zeros(width - digits.length()) : "") + digits;
            }
            case 'c':
                if (arg == null) {
                    return "null";
                }
                if (arg instanceof Character) {
                    return String.valueOf(((Character) arg).charValue());
                }
                return String.valueOf((char) ((Number) arg).intValue());
            case 'b':
            case 'B':
                if (arg == null) {
                    return "false";
                }
                return arg instanceof Boolean ? arg.toString() : "true";
            case 'f':
            case 'e':
            case 'E':
            case 'g':
            case 'G': {
                if (arg == null) {
                    return "null";
                }
                double x = ((Number) arg).doubleValue();
                String text = fixed(x, precision >= 0 ? precision : 6);
                String sign = "";
                if (text.startsWith("-")) {
                    sign = "-";
                    text = text.substring(1);
                } else if (plus && x >= 0) {
                    sign = "+";
                }
                if (grouping) {
                    int point = text.indexOf('.');
                    int end = point < 0 ? text.length() : point;
                    text = group(text.substring(0, end)) + text.substring(end);
                }
                return sign + (zeroPad ? zeros(width - sign.length() - text.length()) : "") + text;
            }
            default: {
                String s = String.valueOf(arg);
                if (precision >= 0 && s.length() > precision) {
                    s = s.substring(0, precision);
                }
                return conversion == 'S' ? s.toUpperCase() : s;
            }
        }
    }

    private static boolean isDigit(char c) {
        return c >= '0' && c <= '9';
    }

    /** Decimal digits of fmt[from, to); 0 when empty, held at Integer.MAX_VALUE instead of overflowing. */
    private static int number(String fmt, int from, int to) {
        long v = 0;
        for (int k = from; k < to; k++) {
            v = Math.min(v * 10 + (fmt.charAt(k) - '0'), Integer.MAX_VALUE);
        }
        return (int) v;
    }

    private static String zeros(int count) {
        StringBuilder z = new StringBuilder();
        for (int k = 0; k < count; k++) {
            z.append('0');
        }
        return z.toString();
    }

    /** Blanks up to width: on the right when left-justified, else on the left. */
    private static String pad(String text, int width, boolean left) {
        int missing = width - text.length();
        if (missing <= 0) {
            return text;
        }
        StringBuilder padded = new StringBuilder(width);
        if (left) {
            padded.append(text);
        }
        for (int k = 0; k < missing; k++) {
            padded.append(' ');
        }
        if (!left) {
            padded.append(text);
        }
        return padded.toString();
    }

    /** A ',' before every digit whose distance from the end is a positive multiple of 3. */
    private static String group(String digits) {
        int len = digits.length();
        StringBuilder grouped = new StringBuilder(len + len / 3);
        for (int k = 0; k < len; k++) {
            if (k > 0 && (len - k) % 3 == 0) {
                grouped.append(',');
            }
            grouped.append(digits.charAt(k));
        }
        return grouped.toString();
    }

    /**
     * Fixed-point text with p decimals, rounded half up on the scaled
     * fraction; a negative value that rounds to zero loses its sign.
     */
    private static String fixed(double x, int p) {
        if (x != x) {
            return "NaN";
        }
        if (x == Double.POSITIVE_INFINITY) {
            return "Infinity";
        }
        if (x == Double.NEGATIVE_INFINITY) {
            return "-Infinity";
        }
        double a = x < 0 ? -x : x;
        double scale = 1.0;
        for (int k = 0; k < p; k++) {
            scale *= 10.0;
        }
        long whole = (long) a;
        long fraction = (long) ((a - whole) * scale + 0.5);
        long limit = (long) scale;
        if (fraction >= limit) {
            whole++;
            fraction -= limit;
        }
        StringBuilder text = new StringBuilder();
        if (x < 0 && (whole != 0 || fraction != 0)) {
            text.append('-');
        }
        text.append(whole);
        if (p > 0) {
            String digits = Long.toString(fraction);
            text.append('.');
            for (int k = digits.length(); k < p; k++) {
                text.append('0');
            }
            text.append(digits);
        }
        return text.toString();
    }
}
