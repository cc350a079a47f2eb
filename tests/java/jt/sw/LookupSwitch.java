package jt.sw;

/** Sparse switches (lookupswitch): every key and its neighbours, extreme and negative keys. */
public class LookupSwitch {
    static int[] keys = { Integer.MIN_VALUE, -1000000, -5, 0, 7, 100, 1000, 65536, Integer.MAX_VALUE };

    static String sparse(int k) {
        switch (k) {
            case 1000: return "thousand";
            case -5: return "minus five";
            case Integer.MIN_VALUE: return "min";
            case 7: return "seven";
            case 65536: return "2^16";
            case -1000000: return "minus million";
            case 0: return "zero";
            case Integer.MAX_VALUE: return "max";
            case 100: return "hundred";
            default: return "-";
        }
    }

    static int fallThrough(int k) {
        int total = 0;
        switch (k) {
            case 1000000: total += 1;
            case -77: total += 10; break;
            case 4096: total += 100;
            default: total += 1000;
        }
        return total;
    }

    public static void main(String[] args) {
        for (int i = 0; i < keys.length; i++) {
            int k = keys[i];
            System.out.println(k + ": " + sparse(k - 1) + " / " + sparse(k) + " / " + sparse(k + 1));
        }
        // expect: -2147483648: max / min / -
        // expect: -1000000: - / minus million / -
        // expect: -5: - / minus five / -
        // expect: 0: - / zero / -
        // expect: 7: - / seven / -
        // expect: 100: - / hundred / -
        // expect: 1000: - / thousand / -
        // expect: 65536: - / 2^16 / -
        // expect: 2147483647: - / max / min
        System.out.println(fallThrough(1000000) + " " + fallThrough(-77) + " " + fallThrough(4096) + " "
                + fallThrough(3)); // expect: 11 10 1100 1000
    }
}
