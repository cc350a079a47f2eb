package jt.branch;

/**
 * lcmp, fcmpl / fcmpg and dcmpl / dcmpg behind every comparison and its negation: any comparison
 * with NaN is false (so its negation is true), and 0.0 equals -0.0.
 */
public class WideCompare {
    static long[][] longs = { { 1, 2 }, { 5, 5 }, { Long.MIN_VALUE, Long.MAX_VALUE }, { 0x100000000L, 1 },
            { -1L, 0xFFFFFFFFL }, { 0xFFFFFFFFL, 0x100000000L } };
    static float nanF = Float.NaN;
    static double nan = Double.NaN;

    static String longs(long a, long b) {
        String s = "";
        if (a == b) s += "T"; else s += "F";
        if (a != b) s += "T"; else s += "F";
        if (a < b) s += "T"; else s += "F";
        if (a >= b) s += "T"; else s += "F";
        if (a > b) s += "T"; else s += "F";
        if (a <= b) s += "T"; else s += "F";
        return s;
    }

    static String floats(float a, float b) {
        String s = "";
        if (a == b) s += "T"; else s += "F";
        if (a != b) s += "T"; else s += "F";
        if (a < b) s += "T"; else s += "F";
        if (a >= b) s += "T"; else s += "F";
        if (a > b) s += "T"; else s += "F";
        if (a <= b) s += "T"; else s += "F";
        s += " ";
        if (!(a == b)) s += "T"; else s += "F";
        if (!(a != b)) s += "T"; else s += "F";
        if (!(a < b)) s += "T"; else s += "F";
        if (!(a >= b)) s += "T"; else s += "F";
        if (!(a > b)) s += "T"; else s += "F";
        if (!(a <= b)) s += "T"; else s += "F";
        return s;
    }

    static String doubles(double a, double b) {
        String s = "";
        if (a == b) s += "T"; else s += "F";
        if (a != b) s += "T"; else s += "F";
        if (a < b) s += "T"; else s += "F";
        if (a >= b) s += "T"; else s += "F";
        if (a > b) s += "T"; else s += "F";
        if (a <= b) s += "T"; else s += "F";
        s += " ";
        if (!(a == b)) s += "T"; else s += "F";
        if (!(a != b)) s += "T"; else s += "F";
        if (!(a < b)) s += "T"; else s += "F";
        if (!(a >= b)) s += "T"; else s += "F";
        if (!(a > b)) s += "T"; else s += "F";
        if (!(a <= b)) s += "T"; else s += "F";
        return s;
    }

    public static void main(String[] args) {
        for (int i = 0; i < longs.length; i++) {
            System.out.println(longs[i][0] + " " + longs[i][1] + ": " + longs(longs[i][0], longs[i][1]));
        }
        // expect: 1 2: FTTFFT
        // expect: 5 5: TFFTFT
        // expect: -9223372036854775808 9223372036854775807: FTTFFT
        // expect: 4294967296 1: FTFTTF
        // expect: -1 4294967295: FTTFFT
        // expect: 4294967295 4294967296: FTTFFT
        float inf = 1.0f / 0.0f;
        System.out.println(floats(1, 2)); // expect: FTTFFT TFFTTF
        System.out.println(floats(2, 1)); // expect: FTFTTF TFTFFT
        System.out.println(floats(nanF, 1)); // expect: FTFFFF TFTTTT
        System.out.println(floats(1, nanF)); // expect: FTFFFF TFTTTT
        System.out.println(floats(nanF, nanF)); // expect: FTFFFF TFTTTT
        System.out.println(floats(0.0f, -0.0f)); // expect: TFFTFT FTTFTF
        System.out.println(floats(-inf, inf)); // expect: FTTFFT TFFTTF
        System.out.println(doubles(1, 2)); // expect: FTTFFT TFFTTF
        System.out.println(doubles(2, 1)); // expect: FTFTTF TFTFFT
        System.out.println(doubles(nan, 1)); // expect: FTFFFF TFTTTT
        System.out.println(doubles(1, nan)); // expect: FTFFFF TFTTTT
        System.out.println(doubles(nan, nan)); // expect: FTFFFF TFTTTT
        System.out.println(doubles(-0.0, 0.0)); // expect: TFFTFT FTTFTF
        System.out.println(doubles(Double.MIN_VALUE, 0)); // expect: FTFTTF TFTFFT
        // A comparison used as a value goes through the same opcodes.
        boolean lt = nan < 1;
        boolean gt = nan > 1;
        System.out.println(lt + " " + gt); // expect: false false
    }
}
