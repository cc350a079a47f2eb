package java.lang.reflect;

/** The access-flag bits of classes, methods and fields. */
public class Modifier {
    public static final int PUBLIC = 1;
    public static final int PRIVATE = 2;
    public static final int PROTECTED = 4;
    public static final int STATIC = 8;
    public static final int FINAL = 16;
    public static final int SYNCHRONIZED = 32;
    public static final int VOLATILE = 64;
    public static final int TRANSIENT = 128;
    public static final int NATIVE = 256;
    public static final int INTERFACE = 512;
    public static final int ABSTRACT = 1024;
    public static final int STRICT = 2048;

    public Modifier() {
    }

    public static boolean isPublic(int mod) {
        return (mod & PUBLIC) != 0;
    }

    public static boolean isPrivate(int mod) {
        return (mod & PRIVATE) != 0;
    }

    public static boolean isProtected(int mod) {
        return (mod & PROTECTED) != 0;
    }

    public static boolean isStatic(int mod) {
        return (mod & STATIC) != 0;
    }

    public static boolean isFinal(int mod) {
        return (mod & FINAL) != 0;
    }

    public static boolean isSynchronized(int mod) {
        return (mod & SYNCHRONIZED) != 0;
    }

    public static boolean isVolatile(int mod) {
        return (mod & VOLATILE) != 0;
    }

    public static boolean isTransient(int mod) {
        return (mod & TRANSIENT) != 0;
    }

    public static boolean isNative(int mod) {
        return (mod & NATIVE) != 0;
    }

    public static boolean isInterface(int mod) {
        return (mod & INTERFACE) != 0;
    }

    public static boolean isAbstract(int mod) {
        return (mod & ABSTRACT) != 0;
    }

    public static boolean isStrict(int mod) {
        return (mod & STRICT) != 0;
    }

    /** The words in the customary source order. */
    public static String toString(int mod) {
        StringBuilder text = new StringBuilder();
        if ((mod & PUBLIC) != 0) text.append("public ");
        if ((mod & PROTECTED) != 0) text.append("protected ");
        if ((mod & PRIVATE) != 0) text.append("private ");
        if ((mod & ABSTRACT) != 0) text.append("abstract ");
        if ((mod & STATIC) != 0) text.append("static ");
        if ((mod & FINAL) != 0) text.append("final ");
        if ((mod & TRANSIENT) != 0) text.append("transient ");
        if ((mod & VOLATILE) != 0) text.append("volatile ");
        if ((mod & SYNCHRONIZED) != 0) text.append("synchronized ");
        if ((mod & NATIVE) != 0) text.append("native ");
        if ((mod & STRICT) != 0) text.append("strictfp ");
        if ((mod & INTERFACE) != 0) text.append("interface ");
        int length = text.length();
        return length == 0 ? "" : text.substring(0, length - 1);
    }
}
