package jt.cast;

/** checkcast passes null and compatible objects and throws ClassCastException otherwise. */
public class CheckCast {
    interface Shape {
    }

    static class Base implements Shape {
    }

    static class Derived extends Base {
    }

    static void cast(int kind, Object o) {
        try {
            Object result;
            switch (kind) {
                case 0: result = (Derived) o; break;
                case 1: result = (Shape) o; break;
                case 2: result = (String) o; break;
                case 3: result = (Base[]) o; break;
                case 4: result = (int[]) o; break;
                case 5: result = (Object[]) o; break;
                case 6: result = (Runnable) o; break;
                default: result = (Shape[][]) o;
            }
            System.out.println("ok " + (result == o));
        } catch (ClassCastException e) {
            System.out.println(e.getClass().getName());
        }
    }

    public static void main(String[] args) {
        cast(0, new Derived()); // expect: ok true
        cast(0, new Base()); // expect: java.lang.ClassCastException
        cast(0, null); // expect: ok true
        cast(1, new Derived()); // expect: ok true
        cast(1, "text"); // expect: java.lang.ClassCastException
        cast(2, Integer.valueOf(3)); // expect: java.lang.ClassCastException
        cast(3, new Derived[1]); // expect: ok true
        cast(3, new Object[1]); // expect: java.lang.ClassCastException
        cast(4, new long[1]); // expect: java.lang.ClassCastException
        cast(4, new int[0]); // expect: ok true
        cast(5, new int[1][1]); // expect: ok true
        cast(5, new int[1]); // expect: java.lang.ClassCastException
        cast(6, "text"); // expect: java.lang.ClassCastException
        cast(7, new Derived[1][1]); // expect: ok true
        cast(7, new Object[1][1]); // expect: java.lang.ClassCastException

        Object o = new Base();
        Base kept = null;
        try {
            kept = (Derived) o;
        } catch (ClassCastException e) {
            System.out.println("kept " + kept); // expect: kept null
        }
    }
}
