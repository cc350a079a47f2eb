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
                if (grouping && text.length() > 0 && isDigit(text.charAt(0))) {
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

    /** 2^63: below it the integer part of a double is exact as a long. */
    private static final double LONG_LIMIT = 9.223372036854775808E18;

    /**
     * Fixed-point text with p decimals, rounded half up on the scaled
     * fraction; a negative value that rounds to zero loses its sign. The
     * scaled arithmetic needs the integer part and 10^p to fit a long; past
     * that (|x| >= 2^63 or p > 18) the digits come from the exact binary
     * value instead, rounded half up at p decimals.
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
        if (a >= LONG_LIMIT || p > 18) {
            return exactFixed(x < 0, a, p);
        }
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

    /**
     * a (finite, not negative) is m * 2^e with an integer m below 2^53. Its
     * integer part is m * 2^e or m >> -e; a fraction f / 2^k has exactly k
     * decimals, the digits of f * 5^k. Both are worked out in base-10^9 limbs.
     */
    private static String exactFixed(boolean negative, double a, int p) {
        long bits = Double.doubleToLongBits(a);
        int biased = (int) (bits >>> 52) & 0x7ff;
        long m = bits & 0xfffffffffffffL;
        if (biased == 0) {
            biased = 1;
        } else {
            m |= 1L << 52;
        }
        int e = biased - 1075;
        String whole;
        String fraction;
        if (e >= 0) {
            whole = Limbs.ofLong(m, e / 29 + 4).timesPower(2, e).toDecimal();
            fraction = "";
        } else {
            int k = -e;
            long f = k < 64 ? m & ((1L << k) - 1) : m;
            whole = Long.toString(k < 64 ? m >>> k : 0);
            String digits = f == 0 ? "" : Limbs.ofLong(f, (k * 7) / 90 + 4).timesPower(5, k).toDecimal();
            StringBuilder padded = new StringBuilder(k);
            for (int z = digits.length(); z < k; z++) {
                padded.append('0');
            }
            fraction = padded.append(digits).toString();
        }
        // All digits in one array, the decimal point after the first whole.length().
        int total = whole.length() + p;
        if (total < 0) {
            throw new OutOfMemoryError();
        }
        char[] digits = new char[total + 1];
        digits[0] = '0';
        whole.getChars(0, whole.length(), digits, 1);
        for (int k = 0; k < p; k++) {
            digits[whole.length() + 1 + k] = k < fraction.length() ? fraction.charAt(k) : '0';
        }
        if (p < fraction.length() && fraction.charAt(p) >= '5') {
            int at = total;
            while (digits[at] == '9') {
                digits[at--] = '0';
            }
            digits[at]++;
        }
        int first = digits[0] == '0' ? 1 : 0;
        boolean zero = true;
        for (int k = first; k <= total; k++) {
            if (digits[k] != '0') {
                zero = false;
                break;
            }
        }
        StringBuilder text = new StringBuilder(total + 3);
        if (negative && !zero) {
            text.append('-');
        }
        int intEnd = whole.length() + 1;
        text.append(digits, first, intEnd - first);
        if (p > 0) {
            text.append('.');
            text.append(digits, intEnd, p);
        }
        return text.toString();
    }

    /** A non-negative integer in base-10^9 limbs, least significant first. */
    private static final class Limbs {
        private static final int BASE = 1000000000;
        private final int[] limb;
        private int used;

        private Limbs(int capacity) {
            limb = new int[capacity];
        }

        static Limbs ofLong(long v, int capacity) {
            Limbs n = new Limbs(capacity);
            while (v != 0) {
                n.limb[n.used++] = (int) (v % BASE);
                v /= BASE;
            }
            return n;
        }

        /** Multiplies by factor (below 2^31), so that limb * factor + carry fits a long. */
        private void times(int factor) {
            long carry = 0;
            for (int k = 0; k < used; k++) {
                long product = (long) limb[k] * factor + carry;
                limb[k] = (int) (product % BASE);
                carry = product / BASE;
            }
            while (carry != 0) {
                limb[used++] = (int) (carry % BASE);
                carry /= BASE;
            }
        }

        /** Multiplies by base^exponent for base 2 or 5, in the largest steps that fit an int. */
        Limbs timesPower(int base, int exponent) {
            int stepExponent = base == 2 ? 30 : 13;
            int step = base == 2 ? 1 << 30 : 1220703125;
            for (; exponent >= stepExponent; exponent -= stepExponent) {
                times(step);
            }
            int rest = 1;
            for (; exponent > 0; exponent--) {
                rest *= base;
            }
            times(rest);
            return this;
        }

        String toDecimal() {
            if (used == 0) {
                return "0";
            }
            StringBuilder text = new StringBuilder(used * 9);
            text.append(limb[used - 1]);
            for (int k = used - 2; k >= 0; k--) {
                String part = Integer.toString(limb[k]);
                for (int z = part.length(); z < 9; z++) {
                    text.append('0');
                }
                text.append(part);
            }
            return text.toString();
        }
    }
}
