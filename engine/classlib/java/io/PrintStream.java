package java.io;

import vqx.vm.Fmt;

/**
 * Text output over a byte stream. Text is written as the bytes of
 * String.getBytes() (UTF-8); nothing is flushed automatically. An IOException
 * of the stream never escapes: it only sets the error flag.
 */
public class PrintStream extends FilterOutputStream {
    private boolean trouble;

    public PrintStream(OutputStream out) {
        super(requireStream(out));
    }

    private static OutputStream requireStream(OutputStream out) {
        if (out == null) {
            throw new NullPointerException();
        }
        return out;
    }

    public void write(int b) {
        try {
            out.write(b);
        } catch (IOException e) {
            trouble = true;
        }
    }

    public void write(byte[] b, int off, int len) {
        try {
            out.write(b, off, len);
        } catch (IOException e) {
            trouble = true;
        }
    }

    public void flush() {
        try {
            out.flush();
        } catch (IOException e) {
            trouble = true;
        }
    }

    public void close() {
        try {
            out.close();
        } catch (IOException e) {
            trouble = true;
        }
    }

    public boolean checkError() {
        return trouble;
    }

    protected void setError() {
        trouble = true;
    }

    private void writeText(String s) {
        byte[] bytes = s.getBytes();
        write(bytes, 0, bytes.length);
    }

    public void print(boolean b) {
        writeText(b ? "true" : "false");
    }

    public void print(char c) {
        writeText(String.valueOf(c));
    }

    public void print(int i) {
        writeText(String.valueOf(i));
    }

    public void print(long l) {
        writeText(String.valueOf(l));
    }

    public void print(float f) {
        writeText(String.valueOf(f));
    }

    public void print(double d) {
        writeText(String.valueOf(d));
    }

    public void print(char[] s) {
        writeText(String.valueOf(s));
    }

    public void print(String s) {
        writeText(s == null ? "null" : s);
    }

    public void print(Object obj) {
        writeText(String.valueOf(obj));
    }

    public void println() {
        write('\n');
    }

    public synchronized void println(boolean x) {
        print(x);
        println();
    }

    public synchronized void println(char x) {
        print(x);
        println();
    }

    public synchronized void println(int x) {
        print(x);
        println();
    }

    public synchronized void println(long x) {
        print(x);
        println();
    }

    public synchronized void println(float x) {
        print(x);
        println();
    }

    public synchronized void println(double x) {
        print(x);
        println();
    }

    public synchronized void println(char[] x) {
        print(x);
        println();
    }

    public synchronized void println(String x) {
        print(x);
        println();
    }

    public synchronized void println(Object x) {
        print(x);
        println();
    }

    public PrintStream printf(String format, Object... args) {
        return format(format, args);
    }

    public PrintStream format(String format, Object... args) {
        writeText(Fmt.format(format, args));
        return this;
    }
}
