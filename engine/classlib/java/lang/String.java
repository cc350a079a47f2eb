package java.lang;

import java.io.UnsupportedEncodingException;
import java.nio.charset.Charset;
import java.util.regex.Pattern;
import vqx.vm.Fmt;

/**
 * An immutable run of UTF-16 code units. The machine reads value directly
 * (the whole array is the text: there is no offset or count); hash exists for
 * layout only and is never read, hashCode is computed by the machine on every
 * call. Searching, case mapping, interning and charset coding are natives.
 */
public final class String implements CharSequence, Comparable<String> {
    private final char[] value;
    private int hash;

    public String() {
        value = new char[0];
    }

    /** Strings are immutable, so the copy shares the other string's array. */
    public String(String original) {
        value = original.value;
    }

    public String(char[] chars) {
        this(chars, 0, chars.length);
    }

    public String(char[] chars, int offset, int count) {
        checkBounds(chars.length, offset, count);
        char[] v = new char[count];
        System.arraycopy(chars, offset, v, 0, count);
        value = v;
    }

    /** Takes the array without copying; callers hand over an array nobody else holds. */
    String(char[] chars, boolean share) {
        value = chars;
    }

    public String(byte[] bytes) {
        this(bytes, 0, bytes.length);
    }

    /** Without a charset the bytes are read as UTF-8. */
    public String(byte[] bytes, int offset, int length) {
        checkBounds(bytes.length, offset, length);
        value = decode(bytes, offset, length, null);
    }

    public String(byte[] bytes, String charsetName) throws UnsupportedEncodingException {
        this(bytes, 0, bytes.length, charsetName);
    }

    public String(byte[] bytes, int offset, int length, String charsetName)
            throws UnsupportedEncodingException {
        checkBounds(bytes.length, offset, length);
        if (charsetName == null) {
            throw new NullPointerException();
        }
        char[] v = decode(bytes, offset, length, charsetName);
        if (v == null) {
            throw new UnsupportedEncodingException(charsetName);
        }
        value = v;
    }

    public String(byte[] bytes, Charset charset) {
        this(bytes, 0, bytes.length, charset);
    }

    public String(byte[] bytes, int offset, int length, Charset charset) {
        value = decodeWith(bytes, offset, length, charset);
    }

    public String(StringBuffer buffer) {
        value = buffer.toString().value;
    }

    public String(StringBuilder builder) {
        value = builder.toString().value;
    }

    /** A charset the machine does not know falls back to UTF-8. */
    private static char[] decodeWith(byte[] bytes, int offset, int length, Charset charset) {
        checkBounds(bytes.length, offset, length);
        char[] v = decode(bytes, offset, length, charset.name());
        return v != null ? v : decode(bytes, offset, length, null);
    }

    private static void checkBounds(int arrayLength, int offset, int length) {
        if (offset < 0 || length < 0 || offset > arrayLength - length) {
            throw new StringIndexOutOfBoundsException();
        }
    }

    /** A null charset name means UTF-8; an unknown one gives null. */
    private static native char[] decode(byte[] bytes, int offset, int length, String charsetName);

    private static native byte[] encode(char[] chars, String charsetName);

    public native int length();

    public native char charAt(int index);

    public native boolean equals(Object other);

    public native int hashCode();

    public native int indexOf(int ch);

    public native int indexOf(int ch, int fromIndex);

    public native int lastIndexOf(int ch, int fromIndex);

    public native int indexOf(String str, int fromIndex);

    public native int lastIndexOf(String str, int fromIndex);

    public native String toLowerCase();

    public native String toUpperCase();

    public native String intern();

    public boolean isEmpty() {
        return value.length == 0;
    }

    public void getChars(int srcBegin, int srcEnd, char[] dst, int dstBegin) {
        if (srcBegin < 0) {
            throw new StringIndexOutOfBoundsException(srcBegin);
        }
        if (srcEnd > value.length) {
            throw new StringIndexOutOfBoundsException(srcEnd);
        }
        if (srcBegin > srcEnd) {
            throw new StringIndexOutOfBoundsException(srcEnd - srcBegin);
        }
        System.arraycopy(value, srcBegin, dst, dstBegin, srcEnd - srcBegin);
    }

    /** UTF-8. */
    public byte[] getBytes() {
        return encode(value, null);
    }

    public byte[] getBytes(String charsetName) throws UnsupportedEncodingException {
        if (charsetName == null) {
            throw new NullPointerException();
        }
        byte[] bytes = encode(value, charsetName);
        if (bytes == null) {
            throw new UnsupportedEncodingException(charsetName);
        }
        return bytes;
    }

    public byte[] getBytes(Charset charset) {
        try {
            return getBytes(charset.name());
        } catch (UnsupportedEncodingException e) {
            return getBytes();
        }
    }

    /** Equal, or equal after upper-casing, or equal after lower-casing. */
    private static boolean sameIgnoringCase(char a, char b) {
        if (a == b) {
            return true;
        }
        return Character.toUpperCase(a) == Character.toUpperCase(b)
                || Character.toLowerCase(a) == Character.toLowerCase(b);
    }

    public boolean equalsIgnoreCase(String other) {
        if (other == null || other.value.length != value.length) {
            return false;
        }
        return regionMatches(true, 0, other, 0, value.length);
    }

    public int compareTo(String other) {
        char[] a = value;
        char[] b = other.value;
        int n = Math.min(a.length, b.length);
        for (int i = 0; i < n; i++) {
            if (a[i] != b[i]) {
                return a[i] - b[i];
            }
        }
        return a.length - b.length;
    }

    public boolean regionMatches(int toffset, String other, int ooffset, int len) {
        return regionMatches(false, toffset, other, ooffset, len);
    }

    public boolean regionMatches(boolean ignoreCase, int toffset, String other, int ooffset, int len) {
        char[] a = value;
        char[] b = other.value;
        if (toffset < 0 || ooffset < 0 || toffset > (long) a.length - len || ooffset > (long) b.length - len) {
            return false;
        }
        for (int i = 0; i < len; i++) {
            char ca = a[toffset + i];
            char cb = b[ooffset + i];
            if (ca != cb && !(ignoreCase && sameIgnoringCase(ca, cb))) {
                return false;
            }
        }
        return true;
    }

    public boolean startsWith(String prefix, int toffset) {
        return regionMatches(false, toffset, prefix, 0, prefix.value.length);
    }

    public boolean startsWith(String prefix) {
        return startsWith(prefix, 0);
    }

    public boolean endsWith(String suffix) {
        return startsWith(suffix, value.length - suffix.value.length);
    }

    public int lastIndexOf(int ch) {
        return lastIndexOf(ch, value.length - 1);
    }

    public int indexOf(String str) {
        return indexOf(str, 0);
    }

    public int lastIndexOf(String str) {
        return lastIndexOf(str, value.length);
    }

    public boolean contains(CharSequence s) {
        return indexOf(s.toString(), 0) >= 0;
    }

    public String substring(int beginIndex) {
        return substring(beginIndex, value.length);
    }

    public String substring(int beginIndex, int endIndex) {
        if (beginIndex < 0 || endIndex > value.length || beginIndex > endIndex) {
            throw new StringIndexOutOfBoundsException();
        }
        if (beginIndex == 0 && endIndex == value.length) {
            return this;
        }
        return new String(value, beginIndex, endIndex - beginIndex);
    }

    public String concat(String str) {
        int extra = str.value.length;
        if (extra == 0) {
            return this;
        }
        char[] v = new char[value.length + extra];
        System.arraycopy(value, 0, v, 0, value.length);
        System.arraycopy(str.value, 0, v, value.length, extra);
        return new String(v, true);
    }

    public String replace(char oldChar, char newChar) {
        if (oldChar == newChar) {
            return this;
        }
        int first = indexOf(oldChar, 0);
        if (first < 0) {
            return this;
        }
        char[] v = new char[value.length];
        System.arraycopy(value, 0, v, 0, value.length);
        for (int i = first; i < v.length; i++) {
            if (v[i] == oldChar) {
                v[i] = newChar;
            }
        }
        return new String(v, true);
    }

    /** Literal replacement of every occurrence, left to right. */
    public String replace(CharSequence target, CharSequence replacement) {
        String from = target.toString();
        String to = replacement.toString();
        int at = indexOf(from, 0);
        if (at < 0) {
            return this;
        }
        int step = from.value.length;
        StringBuilder out = new StringBuilder(value.length + 16);
        int done = 0;
        if (step == 0) {
            // An empty target matches before every char and at the end.
            for (int i = 0; i < value.length; i++) {
                out.append(to).append(value[i]);
            }
            return out.append(to).toString();
        }
        while (at >= 0) {
            out.append(value, done, at - done).append(to);
            done = at + step;
            at = indexOf(from, done);
        }
        return out.append(value, done, value.length - done).toString();
    }

    public String[] split(String regex) {
        return split(regex, 0);
    }

    /**
     * A single literal char (one char that is not a regex meta char, or a
     * backslash before a char that is not an ASCII letter or digit) is split
     * without the regular-expression engine.
     */
    public String[] split(String regex, int limit) {
        int n = regex.value.length;
        if (n == 1 && ".$|()[{^?*+\\".indexOf(regex.value[0], 0) < 0) {
            return splitAt(regex.value[0], limit);
        }
        if (n == 2 && regex.value[0] == '\\' && !isAsciiLetterOrDigit(regex.value[1])) {
            return splitAt(regex.value[1], limit);
        }
        return Pattern.compile(regex).split(this, limit);
    }

    private static boolean isAsciiLetterOrDigit(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    private String[] splitAt(char separator, int limit) {
        String[] pieces = new String[8];
        int count = 0;
        int start = 0;
        int next;
        while ((limit <= 0 || count < limit - 1) && (next = indexOf(separator, start)) >= 0) {
            if (count == pieces.length) {
                pieces = grow(pieces);
            }
            pieces[count++] = substring(start, next);
            start = next + 1;
        }
        if (start == 0) {
            return new String[] { this };
        }
        if (count == pieces.length) {
            pieces = grow(pieces);
        }
        pieces[count++] = substring(start, value.length);
        if (limit == 0) {
            while (count > 0 && pieces[count - 1].value.length == 0) {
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

    public boolean matches(String regex) {
        return Pattern.matches(regex, this);
    }

    public String replaceAll(String regex, String replacement) {
        return Pattern.compile(regex).matcher(this).replaceAll(replacement);
    }

    public String replaceFirst(String regex, String replacement) {
        return Pattern.compile(regex).matcher(this).replaceFirst(replacement);
    }

    public static String join(CharSequence delimiter, CharSequence... elements) {
        if (delimiter == null || elements == null) {
            throw new NullPointerException();
        }
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < elements.length; i++) {
            if (i > 0) {
                out.append(delimiter);
            }
            out.append(elements[i]);
        }
        return out.toString();
    }

    /** Removes the chars up to and including U+0020 at both ends. */
    public String trim() {
        int begin = 0;
        int end = value.length;
        while (begin < end && value[begin] <= ' ') {
            begin++;
        }
        while (end > begin && value[end - 1] <= ' ') {
            end--;
        }
        return substring(begin, end);
    }

    public char[] toCharArray() {
        char[] v = new char[value.length];
        System.arraycopy(value, 0, v, 0, v.length);
        return v;
    }

    public String toString() {
        return this;
    }

    public static String format(String format, Object... args) {
        return Fmt.format(format, args);
    }

    public static String valueOf(Object object) {
        return object == null ? "null" : object.toString();
    }

    public static String valueOf(char[] data) {
        return new String(data);
    }

    public static String valueOf(char[] data, int offset, int count) {
        return new String(data, offset, count);
    }

    public static String copyValueOf(char[] data) {
        return new String(data);
    }

    public static String copyValueOf(char[] data, int offset, int count) {
        return new String(data, offset, count);
    }

    public static String valueOf(boolean b) {
        return b ? "true" : "false";
    }

    public static String valueOf(char c) {
        return new String(new char[] { c }, true);
    }

    public static String valueOf(int i) {
        return Integer.toString(i);
    }

    public static String valueOf(long l) {
        return Long.toString(l);
    }

    public static String valueOf(float f) {
        return Float.toString(f);
    }

    public static String valueOf(double d) {
        return Double.toString(d);
    }

    /** Search helpers shared by StringBuffer and StringBuilder over their live arrays. */
    static int indexOf(char[] source, int sourceCount, String target, int fromIndex) {
        char[] t = target.value;
        if (fromIndex < 0) {
            fromIndex = 0;
        }
        int last = sourceCount - t.length;
        for (int i = fromIndex; i <= last; i++) {
            if (matchesAt(source, i, t)) {
                return i;
            }
        }
        return -1;
    }

    static int lastIndexOf(char[] source, int sourceCount, String target, int fromIndex) {
        char[] t = target.value;
        int start = Math.min(sourceCount - t.length, fromIndex);
        for (int i = start; i >= 0; i--) {
            if (matchesAt(source, i, t)) {
                return i;
            }
        }
        return -1;
    }

    private static boolean matchesAt(char[] source, int at, char[] target) {
        for (int j = 0; j < target.length; j++) {
            if (source[at + j] != target[j]) {
                return false;
            }
        }
        return true;
    }
}
