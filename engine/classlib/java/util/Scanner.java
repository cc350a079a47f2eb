package java.util;

import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.Reader;
import java.io.UnsupportedEncodingException;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Splits text into tokens around a delimiter. The whole Reader is read into
 * text the first time input is needed; pos is the scanning position in it.
 * The default delimiter \s+ and the whole-input delimiter \A (wholeInput)
 * are matched here directly; any other delimiter goes through its Pattern.
 * Number methods parse the next token with the java.lang parsers and leave
 * it in place when it does not parse.
 */
public final class Scanner implements Iterator<String> {
    private Reader reader;
    private String text;
    private int pos;
    private Pattern delim;
    private boolean wholeInput;
    private boolean closed;

    public Scanner(InputStream source) {
        this(new InputStreamReader(source));
    }

    public Scanner(InputStream source, String charsetName) {
        this(reader(source, charsetName));
    }

    public Scanner(Reader source) {
        if (source == null) {
            throw new NullPointerException();
        }
        reader = source;
        delim = Pattern.compile("\\s+");
    }

    public Scanner(String source) {
        text = source.toString();
        delim = Pattern.compile("\\s+");
    }

    private static Reader reader(InputStream source, String charsetName) {
        try {
            return new InputStreamReader(source, charsetName);
        } catch (UnsupportedEncodingException e) {
            throw new IllegalArgumentException(charsetName);
        }
    }

    public Scanner useDelimiter(String pattern) {
        return useDelimiter(Pattern.compile(pattern));
    }

    public Scanner useDelimiter(Pattern pattern) {
        delim = pattern;
        wholeInput = "\\A".equals(pattern.pattern());
        return this;
    }

    public Pattern delimiter() {
        return delim;
    }

    public void close() {
        if (closed) {
            return;
        }
        closed = true;
        if (reader != null) {
            try {
                reader.close();
            } catch (IOException e) {
                // The scanner is closed either way.
            }
        }
    }

    /** The input, read whole on first use; a read error ends the input where it happened. */
    private String input() {
        if (closed) {
            throw new IllegalStateException("Scanner closed");
        }
        if (text == null) {
            StringBuilder all = new StringBuilder();
            char[] buffer = new char[1024];
            try {
                int n;
                while ((n = reader.read(buffer, 0, buffer.length)) >= 0) {
                    all.append(buffer, 0, n);
                }
            } catch (IOException e) {
                // Keep what was read.
            }
            text = all.toString();
        }
        return text;
    }

    private static boolean isSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == 0x0B || c == '\f' || c == '\r';
    }

    private boolean defaultDelimiter() {
        return "\\s+".equals(delim.pattern());
    }

    /** The start of the next token: from, after the delimiter found there (the text's length when none is left). */
    private int tokenStart(String s, int from) {
        if (wholeInput) {
            return from;
        }
        if (defaultDelimiter()) {
            while (from < s.length() && isSpace(s.charAt(from))) {
                from++;
            }
            return from;
        }
        // One delimiter match only: two delimiters in a row enclose an empty token.
        if (from < s.length()) {
            Matcher m = delim.matcher(s.substring(from));
            if (m.find() && m.start() == 0) {
                from += m.end();
            }
        }
        return from;
    }

    /** The end of the token starting at start. */
    private int tokenEnd(String s, int start) {
        if (wholeInput) {
            return s.length();
        }
        if (defaultDelimiter()) {
            int end = start;
            while (end < s.length() && !isSpace(s.charAt(end))) {
                end++;
            }
            return end;
        }
        Matcher m = delim.matcher(s.substring(start));
        while (m.find()) {
            if (m.end() > m.start() || m.start() > 0) {
                return start + m.start();
            }
        }
        return s.length();
    }

    /** The next token without consuming it, or null. */
    private String peekToken() {
        String s = input();
        int start = tokenStart(s, pos);
        if (start >= s.length()) {
            return null;
        }
        return s.substring(start, tokenEnd(s, start));
    }

    public boolean hasNext() {
        return peekToken() != null;
    }

    public String next() {
        String s = input();
        int start = tokenStart(s, pos);
        if (start >= s.length()) {
            throw new NoSuchElementException();
        }
        int end = tokenEnd(s, start);
        pos = end;
        return s.substring(start, end);
    }

    public boolean hasNext(String pattern) {
        String token = peekToken();
        return token != null && Pattern.matches(pattern, token);
    }

    public String next(String pattern) {
        String token = peekToken();
        if (token == null) {
            throw new NoSuchElementException();
        }
        if (!Pattern.matches(pattern, token)) {
            throw new IllegalArgumentException(token);
        }
        return next();
    }

    public void remove() {
        throw new UnsupportedOperationException();
    }

    public boolean hasNextLine() {
        return pos < input().length();
    }

    /** The rest of the current line without its line end (a carriage return before it is dropped too). */
    public String nextLine() {
        String s = input();
        if (pos >= s.length()) {
            throw new NoSuchElementException("No line found");
        }
        int end = s.indexOf('\n', pos);
        String line;
        if (end < 0) {
            line = s.substring(pos);
            pos = s.length();
        } else {
            line = s.substring(pos, end);
            pos = end + 1;
        }
        if (line.length() > 0 && line.charAt(line.length() - 1) == '\r') {
            line = line.substring(0, line.length() - 1);
        }
        return line;
    }

    public boolean hasNextInt() {
        return hasNextInt(10);
    }

    public boolean hasNextInt(int radix) {
        String token = peekToken();
        if (token == null) {
            return false;
        }
        try {
            Integer.parseInt(token, radix);
            return true;
        } catch (NumberFormatException e) {
            return false;
        }
    }

    public int nextInt() {
        return nextInt(10);
    }

    public int nextInt(int radix) {
        int value = Integer.parseInt(tokenOrThrow(), radix);
        next();
        return value;
    }

    public boolean hasNextLong() {
        String token = peekToken();
        if (token == null) {
            return false;
        }
        try {
            Long.parseLong(token);
            return true;
        } catch (NumberFormatException e) {
            return false;
        }
    }

    public long nextLong() {
        long value = Long.parseLong(tokenOrThrow());
        next();
        return value;
    }

    public boolean hasNextShort() {
        String token = peekToken();
        if (token == null) {
            return false;
        }
        try {
            Short.parseShort(token);
            return true;
        } catch (NumberFormatException e) {
            return false;
        }
    }

    public short nextShort() {
        short value = Short.parseShort(tokenOrThrow());
        next();
        return value;
    }

    public boolean hasNextByte() {
        String token = peekToken();
        if (token == null) {
            return false;
        }
        try {
            Byte.parseByte(token);
            return true;
        } catch (NumberFormatException e) {
            return false;
        }
    }

    public byte nextByte() {
        byte value = Byte.parseByte(tokenOrThrow());
        next();
        return value;
    }

    public boolean hasNextDouble() {
        String token = peekToken();
        if (token == null) {
            return false;
        }
        try {
            Double.parseDouble(token);
            return true;
        } catch (NumberFormatException e) {
            return false;
        }
    }

    public double nextDouble() {
        double value = Double.parseDouble(tokenOrThrow());
        next();
        return value;
    }

    public boolean hasNextFloat() {
        return hasNextDouble();
    }

    public float nextFloat() {
        float value = Float.parseFloat(tokenOrThrow());
        next();
        return value;
    }

    public boolean hasNextBoolean() {
        String token = peekToken();
        return token != null && (token.equalsIgnoreCase("true") || token.equalsIgnoreCase("false"));
    }

    public boolean nextBoolean() {
        String token = tokenOrThrow();
        if (!token.equalsIgnoreCase("true") && !token.equalsIgnoreCase("false")) {
            throw new IllegalArgumentException(token);
        }
        next();
        return token.equalsIgnoreCase("true");
    }

    private String tokenOrThrow() {
        String token = peekToken();
        if (token == null) {
            throw new NoSuchElementException();
        }
        return token;
    }

    public String toString() {
        return "java.util.Scanner[delimiters=" + delim + "][position=" + pos + "]";
    }
}
