package jt.exc;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.net.URI;
import java.net.URISyntaxException;
import java.util.regex.Pattern;
import java.util.regex.PatternSyntaxException;

/** toString and printStackTrace show the message a throwable's getMessage gives, also when a subclass makes it. */
public class MessageShown {
    static class Made extends Exception {
        Made() {
            super("stored");
        }

        public String getMessage() {
            return "made";
        }
    }

    static class Silent extends RuntimeException {
        public String getMessage() {
            return null;
        }
    }

    static String firstTraceLine(Throwable t) {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        PrintStream out = new PrintStream(bytes);
        t.printStackTrace(out);
        out.flush();
        String text = bytes.toString();
        int end = text.indexOf('\n');
        return end < 0 ? text : text.substring(0, end);
    }

    /** Whether toString and the trace's first line are the class name, ": " and getMessage. */
    static boolean shows(Throwable t) {
        String want = t.getClass().getName() + ": " + t.getMessage();
        int end = want.indexOf('\n');
        String line = end < 0 ? want : want.substring(0, end);
        return t.toString().equals(want) && firstTraceLine(t).equals(line);
    }

    public static void main(String[] args) {
        Made made = new Made();
        System.out.println(made.toString()); // expect: jt.exc.MessageShown$Made: made
        System.out.println(firstTraceLine(made)); // expect: jt.exc.MessageShown$Made: made
        System.out.println(made.getLocalizedMessage()); // expect: made
        System.out.println(new Silent().toString()); // expect: jt.exc.MessageShown$Silent
        System.out.println(new Exception("plain").toString()); // expect: java.lang.Exception: plain
        try {
            new URI("a b");
            System.out.println("no exception");
        } catch (URISyntaxException e) {
            System.out.println(shows(e) + " " + (e.getMessage().indexOf(e.getInput()) >= 0)); // expect: true true
        }
        try {
            Pattern.compile("(a");
            System.out.println("no exception");
        } catch (PatternSyntaxException e) {
            System.out.println(shows(e) + " " + (e.getMessage().indexOf(e.getDescription()) >= 0)); // expect: true true
        }
    }
}
