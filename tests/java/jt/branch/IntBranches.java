package jt.branch;

/**
 * Every int comparison, both as a branch taken and as its negation (so each if_icmp and
 * if<cond> opcode appears in both senses), and && / || short-circuiting.
 */
public class IntBranches {
    static int[][] pairs = { { 1, 2 }, { 2, 1 }, { 2, 2 }, { Integer.MIN_VALUE, Integer.MAX_VALUE },
            { Integer.MAX_VALUE, Integer.MIN_VALUE }, { -1, 0 } };
    static int[] singles = { -5, 0, 7, Integer.MIN_VALUE, Integer.MAX_VALUE };
    static String trace = "";

    static String taken(int a, int b) {
        String s = "";
        if (a == b) s += "T"; else s += "F";
        if (a != b) s += "T"; else s += "F";
        if (a < b) s += "T"; else s += "F";
        if (a >= b) s += "T"; else s += "F";
        if (a > b) s += "T"; else s += "F";
        if (a <= b) s += "T"; else s += "F";
        return s;
    }

    static String negated(int a, int b) {
        String s = "";
        if (!(a == b)) s += "T"; else s += "F";
        if (!(a != b)) s += "T"; else s += "F";
        if (!(a < b)) s += "T"; else s += "F";
        if (!(a >= b)) s += "T"; else s += "F";
        if (!(a > b)) s += "T"; else s += "F";
        if (!(a <= b)) s += "T"; else s += "F";
        return s;
    }

    static String againstZero(int a) {
        String s = "";
        if (a == 0) s += "T"; else s += "F";
        if (a != 0) s += "T"; else s += "F";
        if (a < 0) s += "T"; else s += "F";
        if (a >= 0) s += "T"; else s += "F";
        if (a > 0) s += "T"; else s += "F";
        if (a <= 0) s += "T"; else s += "F";
        s += " ";
        if (!(a == 0)) s += "T"; else s += "F";
        if (!(a != 0)) s += "T"; else s += "F";
        if (!(a < 0)) s += "T"; else s += "F";
        if (!(a >= 0)) s += "T"; else s += "F";
        if (!(a > 0)) s += "T"; else s += "F";
        if (!(a <= 0)) s += "T"; else s += "F";
        return s;
    }

    static boolean note(String what, boolean value) {
        trace += what;
        return value;
    }

    public static void main(String[] args) {
        for (int i = 0; i < pairs.length; i++) {
            int a = pairs[i][0];
            int b = pairs[i][1];
            System.out.println(a + " " + b + ": " + taken(a, b) + " " + negated(a, b));
        }
        // expect: 1 2: FTTFFT TFFTTF
        // expect: 2 1: FTFTTF TFTFFT
        // expect: 2 2: TFFTFT FTTFTF
        // expect: -2147483648 2147483647: FTTFFT TFFTTF
        // expect: 2147483647 -2147483648: FTFTTF TFTFFT
        // expect: -1 0: FTTFFT TFFTTF
        for (int i = 0; i < singles.length; i++) {
            System.out.println(singles[i] + ": " + againstZero(singles[i]));
        }
        // expect: -5: FTTFFT TFFTTF
        // expect: 0: TFFTFT FTTFTF
        // expect: 7: FTFTTF TFTFFT
        // expect: -2147483648: FTTFFT TFFTTF
        // expect: 2147483647: FTFTTF TFTFFT

        boolean r = note("a", false) && note("b", true);
        System.out.println(trace + " " + r); // expect: a false
        trace = "";
        r = note("a", true) || note("b", false);
        System.out.println(trace + " " + r); // expect: a true
        trace = "";
        r = note("a", true) && note("b", false) || note("c", true);
        System.out.println(trace + " " + r); // expect: abc true
        trace = "";
        r = !note("a", false) & note("b", false) | note("c", false) ^ note("d", true);
        System.out.println(trace + " " + r); // expect: abcd true

        int n = 0;
        int loops = 0;
        do {
            n += 3;
            loops++;
        } while (n < 10);
        System.out.println(n + " " + loops); // expect: 12 4
        while (n > 0) {
            n -= 5;
        }
        System.out.println(n); // expect: -3
    }
}
