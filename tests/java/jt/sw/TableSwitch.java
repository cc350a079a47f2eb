package jt.sw;

/** Dense switches (tableswitch): negative keys, gaps, default, fall-through, keys at the int range ends. */
public class TableSwitch {
    static String dense(int k) {
        switch (k) {
            case -2: return "minus two";
            case -1: return "minus one";
            case 0: return "zero";
            case 1: return "one";
            case 2: return "two";
            case 3: return "three";
            default: return "other";
        }
    }

    static String withGap(int k) {
        switch (k) {
            case 10: return "ten";
            case 11: return "eleven";
            case 13: return "thirteen";
            case 14: return "fourteen";
            default: return "-";
        }
    }

    static String fallThrough(int k) {
        String s = "";
        switch (k) {
            case 1: s += "a";
            case 2: s += "b"; break;
            case 3: s += "c";
            case 4: s += "d";
            default: s += "z";
        }
        return s;
    }

    static String noDefault(int k) {
        String s = "start";
        switch (k) {
            case 5: s += " five"; break;
            case 6: s += " six"; break;
            case 7: s += " seven"; break;
        }
        return s;
    }

    // Subtracting the low key from a key far below it overflows; such keys must still miss.
    static String top(int k) {
        switch (k) {
            case Integer.MAX_VALUE - 2: return "max-2";
            case Integer.MAX_VALUE - 1: return "max-1";
            case Integer.MAX_VALUE: return "max";
            default: return "default";
        }
    }

    static String bottom(int k) {
        switch (k) {
            case Integer.MIN_VALUE: return "min";
            case Integer.MIN_VALUE + 1: return "min+1";
            case Integer.MIN_VALUE + 2: return "min+2";
            default: return "default";
        }
    }

    public static void main(String[] args) {
        String s = "";
        for (int k = -4; k <= 5; k++) {
            s += dense(k) + ",";
        }
        System.out.println(s); // expect: other,other,minus two,minus one,zero,one,two,three,other,other,
        System.out.println(dense(Integer.MIN_VALUE) + " " + dense(Integer.MAX_VALUE)); // expect: other other
        s = "";
        for (int k = 9; k <= 15; k++) {
            s += withGap(k) + ",";
        }
        System.out.println(s); // expect: -,ten,eleven,-,thirteen,fourteen,-,
        s = "";
        for (int k = 0; k <= 5; k++) {
            s += k + "=" + fallThrough(k) + ";";
        }
        System.out.println(s); // expect: 0=z;1=ab;2=b;3=cdz;4=dz;5=z;
        System.out.println(noDefault(4) + "|" + noDefault(6) + "|" + noDefault(8)); // expect: start|start six|start
        System.out.println(top(Integer.MAX_VALUE) + " " + top(Integer.MAX_VALUE - 2) + " " + top(Integer.MIN_VALUE)
                + " " + top(-3) + " " + top(0)); // expect: max max-2 default default default
        System.out.println(bottom(Integer.MIN_VALUE) + " " + bottom(Integer.MIN_VALUE + 2) + " "
                + bottom(Integer.MAX_VALUE) + " " + bottom(-2147483645)); // expect: min min+2 default default
    }
}
