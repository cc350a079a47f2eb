package java.lang;

/**
 * One frame of a trace. The machine keeps traces as text lines
 * ("pkg.Cls.method(File.java:12)", "(File.java)" or "(Unknown Source)");
 * elements are parsed from them only when asked for.
 */
public final class StackTraceElement {
    private String declaringClass;
    private String methodName;
    private String fileName;
    /** -1 when unknown, -2 for a native method. */
    private int lineNumber;

    public StackTraceElement(String declaringClass, String methodName, String fileName, int lineNumber) {
        if (declaringClass == null || methodName == null) {
            throw new NullPointerException();
        }
        this.declaringClass = declaringClass;
        this.methodName = methodName;
        this.fileName = fileName;
        this.lineNumber = lineNumber;
    }

    static StackTraceElement[] parse(String[] lines) {
        if (lines == null) {
            return new StackTraceElement[0];
        }
        StackTraceElement[] elements = new StackTraceElement[lines.length];
        for (int i = 0; i < lines.length; i++) {
            elements[i] = parseLine(lines[i]);
        }
        return elements;
    }

    private static StackTraceElement parseLine(String s) {
        int paren = s.lastIndexOf('(');
        if (paren < 0) {
            paren = s.length();
        }
        int dot = s.lastIndexOf('.', paren - 1);
        String className = dot < 0 ? "" : s.substring(0, dot);
        String method = s.substring(dot + 1, paren);
        String file = null;
        int line = -1;
        if (paren < s.length()) {
            int end = s.endsWith(")") ? s.length() - 1 : s.length();
            String location = s.substring(paren + 1, end);
            int colon = location.lastIndexOf(':');
            if (colon >= 0) {
                file = location.substring(0, colon);
                try {
                    line = Integer.parseInt(location.substring(colon + 1));
                } catch (NumberFormatException e) {
                    line = -1;
                }
            } else if (!location.equals("Unknown Source")) {
                file = location;
            }
        }
        return new StackTraceElement(className, method, file, line);
    }

    public String getClassName() {
        return declaringClass;
    }

    public String getMethodName() {
        return methodName;
    }

    public String getFileName() {
        return fileName;
    }

    public int getLineNumber() {
        return lineNumber;
    }

    public boolean isNativeMethod() {
        return lineNumber == -2;
    }

    public String toString() {
        String location;
        if (isNativeMethod()) {
            location = "Native Method)";
        } else if (fileName != null && lineNumber >= 0) {
            location = fileName + ":" + lineNumber + ")";
        } else if (fileName != null) {
            location = fileName + ")";
        } else {
            location = "Unknown Source)";
        }
        return declaringClass + "." + methodName + "(" + location;
    }

    public boolean equals(Object other) {
        if (!(other instanceof StackTraceElement)) {
            return false;
        }
        StackTraceElement e = (StackTraceElement) other;
        return declaringClass.equals(e.declaringClass) && methodName.equals(e.methodName)
                && (fileName == null ? e.fileName == null : fileName.equals(e.fileName))
                && lineNumber == e.lineNumber;
    }

    /** Kept consistent with equals. */
    public int hashCode() {
        int h = 31 * declaringClass.hashCode() + methodName.hashCode();
        h = 31 * h + (fileName == null ? 0 : fileName.hashCode());
        return 31 * h + lineNumber;
    }
}
