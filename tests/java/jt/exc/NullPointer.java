package jt.exc;

/** Using a null reference (call, field, monitor, throw) raises NullPointerException. */
public class NullPointer {
    int field = 1;

    int get() {
        return field;
    }

    static String attempt(int kind) {
        NullPointer none = null;
        String text = null;
        try {
            switch (kind) {
                case 0: none.get(); break;
                case 1: System.out.println(none.field); break;
                case 2: none.field = 5; break;
                case 3: text.length(); break;
                case 4: synchronized (text) { System.out.println("in monitor"); } break;
                case 5: throw null;
                default: return "no exception";
            }
            return "not reached";
        } catch (NullPointerException e) {
            return e.getClass().getName();
        }
    }

    public static void main(String[] args) {
        for (int k = 0; k <= 6; k++) {
            System.out.println(k + " " + attempt(k));
        }
        // expect: 0 java.lang.NullPointerException
        // expect: 1 java.lang.NullPointerException
        // expect: 2 java.lang.NullPointerException
        // expect: 3 java.lang.NullPointerException
        // expect: 4 java.lang.NullPointerException
        // expect: 5 java.lang.NullPointerException
        // expect: 6 no exception
        Object o = null;
        System.out.println("null text: " + o); // expect: null text: null
    }
}
