package java.util.regex;

/** A regular expression that cannot be compiled: what is wrong, the expression, and where. */
public class PatternSyntaxException extends IllegalArgumentException {
    private final String desc;
    private final String pattern;
    private final int index;

    public PatternSyntaxException(String desc, String regex, int index) {
        this.desc = desc;
        this.pattern = regex;
        this.index = index;
    }

    public String getDescription() {
        return desc;
    }

    public String getPattern() {
        return pattern;
    }

    public int getIndex() {
        return index;
    }

    /** The description, " near index " and the index when there is one, then the expression on a line of its own. */
    public String getMessage() {
        StringBuffer text = new StringBuffer(desc);
        if (index >= 0) {
            text.append(" near index ").append(index);
        }
        return text.append('\n').append(pattern).toString();
    }
}
