package java.lang;

import java.io.PrintStream;
import java.util.Vector;

/**
 * Base of every exception and error. The machine reads and writes
 * detailMessage and backtrace directly when it throws on its own account;
 * backtrace holds the String[] of frame lines, top frame first.
 */
public class Throwable {
    private String detailMessage;
    private transient Object backtrace;
    private Throwable cause;
    /** Made on first use: most throwables never carry suppressed ones. */
    private Vector suppressed;

    public Throwable() {
        fillInStackTrace();
    }

    public Throwable(String message) {
        fillInStackTrace();
        detailMessage = message;
    }

    public Throwable(String message, Throwable cause) {
        fillInStackTrace();
        detailMessage = message;
        this.cause = cause;
    }

    public Throwable(Throwable cause) {
        fillInStackTrace();
        detailMessage = cause == null ? null : cause.toString();
        this.cause = cause;
    }

    public native Throwable fillInStackTrace();

    public String getMessage() {
        return detailMessage;
    }

    /** The message as getMessage gives it, so that a subclass's own message shows everywhere. */
    public String getLocalizedMessage() {
        return getMessage();
    }

    public Throwable getCause() {
        return cause;
    }

    public Throwable initCause(Throwable cause) {
        this.cause = cause;
        return this;
    }

    public String toString() {
        String name = getClass().getName();
        String message = getLocalizedMessage();
        return message != null ? name + ": " + message : name;
    }

    public StackTraceElement[] getStackTrace() {
        if (backtrace instanceof String[]) {
            return StackTraceElement.parse((String[]) backtrace);
        }
        return new StackTraceElement[0];
    }

    /** Traces come only from the machine, so a given one is checked and dropped. */
    public void setStackTrace(StackTraceElement[] trace) {
        if (trace == null) {
            throw new NullPointerException();
        }
    }

    public void printStackTrace() {
        printStackTrace(System.err);
    }

    /**
     * Prints this trace, then each cause after "Caused by: ". initCause checks
     * nothing, so a chain may loop back on itself; a throwable already printed
     * ends the chain instead of recursing without end.
     */
    public void printStackTrace(PrintStream s) {
        Throwable[] printed = new Throwable[4];
        int count = 0;
        Throwable t = this;
        while (true) {
            s.println(t.toString());
            if (t.backtrace instanceof String[]) {
                String[] lines = (String[]) t.backtrace;
                for (int i = 0; i < lines.length; i++) {
                    s.println("\tat " + lines[i]);
                }
            }
            if (count == printed.length) {
                Throwable[] grown = new Throwable[count * 2];
                System.arraycopy(printed, 0, grown, 0, count);
                printed = grown;
            }
            printed[count++] = t;
            Throwable next = t.cause;
            if (next == null) {
                return;
            }
            for (int i = 0; i < count; i++) {
                if (printed[i] == next) {
                    return;
                }
            }
            s.print("Caused by: ");
            t = next;
        }
    }

    public final synchronized void addSuppressed(Throwable exception) {
        if (exception == this) {
            throw new IllegalArgumentException("Self-suppression not permitted", exception);
        }
        if (exception == null) {
            throw new NullPointerException("Cannot suppress a null exception.");
        }
        if (suppressed == null) {
            suppressed = new Vector();
        }
        suppressed.addElement(exception);
    }

    public final synchronized Throwable[] getSuppressed() {
        if (suppressed == null) {
            return new Throwable[0];
        }
        Throwable[] all = new Throwable[suppressed.size()];
        suppressed.copyInto(all);
        return all;
    }
}
