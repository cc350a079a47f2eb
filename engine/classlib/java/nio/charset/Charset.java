package java.nio.charset;

/** A charset is only its name: the coding is done by String and the java.io coders. */
public class Charset {
    private final String name;

    protected Charset(String name) {
        this.name = name;
    }

    public static Charset forName(String charsetName) {
        if (charsetName == null) {
            throw new IllegalArgumentException("Null charset name");
        }
        String upper = charsetName.toUpperCase();
        if (upper.equals("UTF-8") || upper.equals("UTF8")) {
            return StandardCharsets.UTF_8;
        }
        if (upper.equals("ISO-8859-1") || upper.equals("ISO8859_1") || upper.equals("LATIN1")) {
            return StandardCharsets.ISO_8859_1;
        }
        if (upper.equals("US-ASCII") || upper.equals("ASCII")) {
            return StandardCharsets.US_ASCII;
        }
        throw new UnsupportedCharsetException(charsetName);
    }

    public static boolean isSupported(String charsetName) {
        try {
            forName(charsetName);
            return true;
        } catch (IllegalArgumentException e) {
            return false;
        }
    }

    public static Charset defaultCharset() {
        return StandardCharsets.UTF_8;
    }

    public final String name() {
        return name;
    }

    public String displayName() {
        return name;
    }

    public final String toString() {
        return name;
    }

    public final boolean equals(Object other) {
        return other instanceof Charset && ((Charset) other).name.equals(name);
    }

    public final int hashCode() {
        return name.hashCode();
    }
}
