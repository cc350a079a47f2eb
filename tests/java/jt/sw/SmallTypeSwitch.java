package jt.sw;

/** Switches on char (unsigned keys up to 0xFFFF), byte and short (sign-extended), nested and in loops. */
public class SmallTypeSwitch {
    static String kind(char c) {
        switch (c) {
            case 'a': case 'e': case 'i': case 'o': case 'u': return "vowel";
            case '0': return "zero digit";
            case '\uffff': return "max char";
            case ' ': return "space";
            default: return "other";
        }
    }

    static String sign(byte b) {
        switch (b) {
            case -128: return "min";
            case -1: return "minus one";
            case 0: return "zero";
            case 127: return "max";
            default: return "other";
        }
    }

    static String shorts(short s) {
        switch (s) {
            case -32768: return "min";
            case 32767: return "max";
            case 1: return "one";
            default: return "other";
        }
    }

    public static void main(String[] args) {
        char top = (char) -1;
        System.out.println(kind('a') + " " + kind('u') + " " + kind('0') + " " + kind(top) + " " + kind(' ') + " "
                + kind('b')); // expect: vowel vowel zero digit max char space other
        int twoFiftyFive = 255;
        System.out.println(sign((byte) twoFiftyFive) + " " + sign((byte) 128) + " " + sign((byte) 127) + " "
                + sign((byte) 256) + " " + sign((byte) 5)); // expect: minus one min max zero other
        int half = 32768;
        System.out.println(shorts((short) half) + " " + shorts((short) (half - 1)) + " " + shorts((short) 65537)
                + " " + shorts((short) 65535)); // expect: min max one other

        String out = "";
        outer:
        for (int i = 0; i < 5; i++) {
            switch (i) {
                case 1:
                    continue;
                case 3:
                    switch (i * 2) {
                        case 6: out += "[six]"; break;
                        default: out += "[?]";
                    }
                    break;
                case 4:
                    break outer;
                default:
                    out += i;
            }
            out += ";";
        }
        System.out.println(out); // expect: 0;2;[six];
    }
}
