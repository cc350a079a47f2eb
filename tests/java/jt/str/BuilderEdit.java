package jt.str;

/** StringBuilder / StringBuffer editing: insert, delete, replace, reverse, setCharAt, setLength, bounds. */
public class BuilderEdit {
    static void report(Throwable t) {
        System.out.println(t.getClass().getName());
    }

    public static void main(String[] args) {
        StringBuilder sb = new StringBuilder("middle");
        sb.insert(0, "ab");
        System.out.println(sb); // expect: abmiddle
        sb.insert(sb.length(), 'z');
        sb.insert(1, 5);
        sb.insert(2, true);
        sb.insert(0, 7L);
        System.out.println(sb); // expect: 7a5truebmiddlez
        sb.insert(3, (Object) null).insert(0, new char[] { '<', '>' });
        System.out.println(sb); // expect: <>7a5nulltruebmiddlez
        sb.reverse();
        System.out.println(sb); // expect: zelddimbeurtllun5a7><
        sb.delete(0, 7);
        System.out.println(sb); // expect: beurtllun5a7><
        sb.deleteCharAt(0);
        sb.replace(0, 4, "XYZ");
        System.out.println(sb); // expect: XYZllun5a7><
        sb.delete(5, 100);
        System.out.println(sb); // expect: XYZll
        sb.setCharAt(0, 'x');
        sb.setLength(2);
        System.out.println(sb + " " + sb.length()); // expect: xY 2
        sb.setLength(4);
        System.out.println(sb.length() + " " + (int) sb.charAt(3)); // expect: 4 0
        sb.replace(2, 4, "!");
        System.out.println(sb.toString() + sb.length()); // expect: xY!3
        System.out.println(new StringBuilder("").reverse().length()); // expect: 0

        try {
            sb.charAt(3);
        } catch (IndexOutOfBoundsException e) {
            report(e); // expect: java.lang.StringIndexOutOfBoundsException
        }
        try {
            sb.insert(4, "x");
        } catch (IndexOutOfBoundsException e) {
            report(e); // expect: java.lang.StringIndexOutOfBoundsException
        }
        try {
            sb.deleteCharAt(-1);
        } catch (IndexOutOfBoundsException e) {
            report(e); // expect: java.lang.StringIndexOutOfBoundsException
        }
        try {
            sb.setLength(-1);
        } catch (IndexOutOfBoundsException e) {
            report(e); // expect: java.lang.StringIndexOutOfBoundsException
        }
        System.out.println(sb); // expect: xY!

        StringBuffer buffer = new StringBuffer("hello");
        buffer.reverse().insert(0, '[').append(']').deleteCharAt(1).setCharAt(1, 'L');
        System.out.println(buffer); // expect: [Lleh]
        buffer.replace(1, 3, "").delete(0, 1);
        System.out.println(buffer + " " + buffer.length()); // expect: eh] 3
    }
}
