package java.lang;

/**
 * A growable run of chars: value holds count chars, the rest is spare room.
 * When an operation needs more room the array grows to the larger of
 * (capacity + 1) * 2 and the length needed. Every public method is synchronized.
 */
public final class StringBuffer implements CharSequence {
    private char[] value;
    private int count;

    public StringBuffer() {
        value = new char[16];
    }

    public StringBuffer(int capacity) {
        if (capacity < 0) {
            throw new NegativeArraySizeException();
        }
        value = new char[capacity];
    }

    public StringBuffer(String str) {
        value = new char[str.length() + 16];
        append(str);
    }

    /** needed may have overflowed to a negative length: that much text cannot exist. */
    private void ensureRoom(int needed) {
        if (needed < 0) {
            throw new OutOfMemoryError();
        }
        if (needed > value.length) {
            int grown = (value.length + 1) * 2;
            if (grown < needed) {
                grown = needed;
            }
            char[] larger = new char[grown];
            System.arraycopy(value, 0, larger, 0, count);
            value = larger;
        }
    }

    public synchronized int length() {
        return count;
    }

    public synchronized int capacity() {
        return value.length;
    }

    public synchronized void ensureCapacity(int minimumCapacity) {
        if (minimumCapacity > 0) {
            ensureRoom(minimumCapacity);
        }
    }

    /** Growing fills the new chars with U+0000. */
    public synchronized void setLength(int newLength) {
        if (newLength < 0) {
            throw new StringIndexOutOfBoundsException(newLength);
        }
        ensureRoom(newLength);
        for (int i = count; i < newLength; i++) {
            value[i] = 0;
        }
        count = newLength;
    }

    public synchronized char charAt(int index) {
        if (index < 0 || index >= count) {
            throw new StringIndexOutOfBoundsException(index);
        }
        return value[index];
    }

    public synchronized void getChars(int srcBegin, int srcEnd, char[] dst, int dstBegin) {
        if (srcBegin < 0) {
            throw new StringIndexOutOfBoundsException(srcBegin);
        }
        if (srcEnd < 0 || srcEnd > count) {
            throw new StringIndexOutOfBoundsException(srcEnd);
        }
        if (srcBegin > srcEnd) {
            throw new StringIndexOutOfBoundsException("srcBegin > srcEnd");
        }
        System.arraycopy(value, srcBegin, dst, dstBegin, srcEnd - srcBegin);
    }

    public synchronized void setCharAt(int index, char ch) {
        if (index < 0 || index >= count) {
            throw new StringIndexOutOfBoundsException(index);
        }
        value[index] = ch;
    }

    public synchronized StringBuffer append(Object obj) {
        return append(String.valueOf(obj));
    }

    public synchronized StringBuffer append(String str) {
        if (str == null) {
            str = "null";
        }
        int len = str.length();
        ensureRoom(count + len);
        str.getChars(0, len, value, count);
        count += len;
        return this;
    }

    public synchronized StringBuffer append(StringBuffer sb) {
        return append(sb == null ? "null" : sb.toString());
    }

    public synchronized StringBuffer append(CharSequence s) {
        if (s == null) {
            return append("null");
        }
        if (s instanceof String) {
            return append((String) s);
        }
        int len = s.length();
        ensureRoom(count + len);
        for (int i = 0; i < len; i++) {
            value[count + i] = s.charAt(i);
        }
        count += len;
        return this;
    }

    public synchronized StringBuffer append(char[] str) {
        return append(str, 0, str.length);
    }

    public synchronized StringBuffer append(char[] str, int offset, int len) {
        if (offset < 0 || len < 0 || offset > str.length - len) {
            throw new StringIndexOutOfBoundsException();
        }
        ensureRoom(count + len);
        System.arraycopy(str, offset, value, count, len);
        count += len;
        return this;
    }

    public synchronized StringBuffer append(boolean b) {
        return append(b ? "true" : "false");
    }

    public synchronized StringBuffer append(char c) {
        ensureRoom(count + 1);
        value[count++] = c;
        return this;
    }

    public synchronized StringBuffer append(int i) {
        return append(Integer.toString(i));
    }

    public synchronized StringBuffer append(long l) {
        return append(Long.toString(l));
    }

    public synchronized StringBuffer append(float f) {
        return append(Float.toString(f));
    }

    public synchronized StringBuffer append(double d) {
        return append(Double.toString(d));
    }

    /** An end beyond the length is cut to the length. */
    public synchronized StringBuffer delete(int start, int end) {
        if (end > count) {
            end = count;
        }
        if (start < 0 || start > end) {
            throw new StringIndexOutOfBoundsException();
        }
        System.arraycopy(value, end, value, start, count - end);
        count -= end - start;
        return this;
    }

    public synchronized StringBuffer deleteCharAt(int index) {
        if (index < 0 || index >= count) {
            throw new StringIndexOutOfBoundsException(index);
        }
        System.arraycopy(value, index + 1, value, index, count - index - 1);
        count--;
        return this;
    }

    public synchronized StringBuffer replace(int start, int end, String str) {
        if (start < 0 || start > count || start > end) {
            throw new StringIndexOutOfBoundsException();
        }
        if (end > count) {
            end = count;
        }
        int len = str.length();
        int newCount = count - (end - start) + len;
        ensureRoom(newCount);
        System.arraycopy(value, end, value, start + len, count - end);
        str.getChars(0, len, value, start);
        count = newCount;
        return this;
    }

    public synchronized StringBuffer insert(int offset, String str) {
        if (offset < 0 || offset > count) {
            throw new StringIndexOutOfBoundsException(offset);
        }
        if (str == null) {
            str = "null";
        }
        int len = str.length();
        ensureRoom(count + len);
        System.arraycopy(value, offset, value, offset + len, count - offset);
        str.getChars(0, len, value, offset);
        count += len;
        return this;
    }

    public synchronized StringBuffer insert(int offset, char[] str) {
        if (offset < 0 || offset > count) {
            throw new StringIndexOutOfBoundsException(offset);
        }
        int len = str.length;
        ensureRoom(count + len);
        System.arraycopy(value, offset, value, offset + len, count - offset);
        System.arraycopy(str, 0, value, offset, len);
        count += len;
        return this;
    }

    public synchronized StringBuffer insert(int offset, Object obj) {
        return insert(offset, String.valueOf(obj));
    }

    public synchronized StringBuffer insert(int offset, boolean b) {
        return insert(offset, b ? "true" : "false");
    }

    public synchronized StringBuffer insert(int offset, char c) {
        if (offset < 0 || offset > count) {
            throw new StringIndexOutOfBoundsException(offset);
        }
        ensureRoom(count + 1);
        System.arraycopy(value, offset, value, offset + 1, count - offset);
        value[offset] = c;
        count++;
        return this;
    }

    public synchronized StringBuffer insert(int offset, int i) {
        return insert(offset, Integer.toString(i));
    }

    public synchronized StringBuffer insert(int offset, long l) {
        return insert(offset, Long.toString(l));
    }

    public synchronized StringBuffer insert(int offset, float f) {
        return insert(offset, Float.toString(f));
    }

    public synchronized StringBuffer insert(int offset, double d) {
        return insert(offset, Double.toString(d));
    }

    /** Surrogate pairs keep their order, as in Java SE. */
    public synchronized StringBuffer reverse() {
        boolean surrogates = false;
        for (int i = 0, j = count - 1; i < j; i++, j--) {
            char a = value[i];
            char b = value[j];
            value[i] = b;
            value[j] = a;
            surrogates |= isSurrogate(a) || isSurrogate(b);
        }
        if (count % 2 == 1 && isSurrogate(value[count / 2])) {
            surrogates = true;
        }
        if (surrogates) {
            for (int i = 0; i < count - 1; i++) {
                char low = value[i];
                char high = value[i + 1];
                if (low >= '\uDC00' && low <= '\uDFFF' && high >= '\uD800' && high <= '\uDBFF') {
                    value[i] = high;
                    value[i + 1] = low;
                    i++;
                }
            }
        }
        return this;
    }

    private static boolean isSurrogate(char c) {
        return c >= '\uD800' && c <= '\uDFFF';
    }

    public synchronized int indexOf(String str) {
        return String.indexOf(value, count, str, 0);
    }

    public synchronized int indexOf(String str, int fromIndex) {
        return String.indexOf(value, count, str, fromIndex);
    }

    public synchronized int lastIndexOf(String str) {
        return String.lastIndexOf(value, count, str, count);
    }

    public synchronized String substring(int start) {
        return substring(start, count);
    }

    public synchronized String substring(int start, int end) {
        if (start < 0 || end > count || start > end) {
            throw new StringIndexOutOfBoundsException();
        }
        return new String(value, start, end - start);
    }

    /** The String gets its own copy: the buffer stays writable. */
    public synchronized String toString() {
        return new String(value, 0, count);
    }
}
