package jt.branch;

/** if_acmpeq / if_acmpne compare identity, ifnull / ifnonnull test null, both in both senses. */
public class RefBranches {
    static String same(Object a, Object b) {
        String s = "";
        if (a == b) s += "T"; else s += "F";
        if (a != b) s += "T"; else s += "F";
        if (!(a == b)) s += "T"; else s += "F";
        return s;
    }

    static String nullness(Object a) {
        String s = "";
        if (a == null) s += "T"; else s += "F";
        if (a != null) s += "T"; else s += "F";
        if (!(a == null)) s += "T"; else s += "F";
        if (null == a) s += "T"; else s += "F";
        return s;
    }

    public static void main(String[] args) {
        Object o = new Object();
        Object p = new Object();
        System.out.println(same(o, o)); // expect: TFF
        System.out.println(same(o, p)); // expect: FTT
        System.out.println(same(null, null)); // expect: TFF
        System.out.println(same(o, null)); // expect: FTT
        String literal = "ab";
        String built = new StringBuffer("a").append("b").toString();
        System.out.println(same(literal, "a" + "b")); // expect: TFF
        System.out.println(same(literal, built)); // expect: FTT
        System.out.println(same(literal, built.intern())); // expect: TFF
        System.out.println(same(literal, new String(literal))); // expect: FTT
        System.out.println(literal.equals(built)); // expect: true
        System.out.println(nullness(null)); // expect: TFFT
        System.out.println(nullness(o)); // expect: FTTF
        Object[] holder = new Object[1];
        System.out.println(nullness(holder[0])); // expect: TFFT
        int[] ints = null;
        System.out.println(nullness(ints)); // expect: TFFT
    }
}
