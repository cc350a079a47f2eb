package jt.array;

/** Storing into an array of references checks the element's run-time type (ArrayStoreException). */
public class ArrayStore {
    static String tryStore(Object[] array, Object value) {
        try {
            array[0] = value;
            return "ok";
        } catch (ArrayStoreException e) {
            return e.getClass().getName();
        }
    }

    public static void main(String[] args) {
        Object[] strings = new String[2];
        System.out.println(tryStore(strings, "text")); // expect: ok
        System.out.println(tryStore(strings, Integer.valueOf(1))); // expect: java.lang.ArrayStoreException
        System.out.println(strings[0]); // expect: text
        System.out.println(tryStore(strings, null)); // expect: ok
        System.out.println(tryStore(new Integer[1], Long.valueOf(1))); // expect: java.lang.ArrayStoreException
        Number[] numbers = new Integer[1];
        System.out.println(tryStore(numbers, Integer.valueOf(2))); // expect: ok
        System.out.println(tryStore(new Number[1], Long.valueOf(2))); // expect: ok
        System.out.println(tryStore(new Object[1], new int[0])); // expect: ok
        System.out.println(tryStore(new Runnable[1], "x")); // expect: java.lang.ArrayStoreException
        System.out.println(tryStore(new Comparable[1], "x")); // expect: ok
        System.out.println(tryStore(new CharSequence[1], new StringBuffer())); // expect: ok
        System.out.println(tryStore(new Object[1][], new String[0])); // expect: ok
        System.out.println(tryStore(new String[1][], new Object[0])); // expect: java.lang.ArrayStoreException
        System.out.println(tryStore(new String[1][], new String[0])); // expect: ok
        System.out.println(tryStore(new int[1][], new long[1])); // expect: java.lang.ArrayStoreException
        System.out.println(tryStore(new int[1][], new int[3])); // expect: ok
        System.out.println(tryStore(new Cloneable[1], new int[1])); // expect: ok
        System.out.println(tryStore(new Object[1][], new int[1])); // expect: java.lang.ArrayStoreException
        System.out.println(tryStore(new Object[1][], new int[1][])); // expect: ok
    }
}
