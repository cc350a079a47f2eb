package jt.chars;

/** Character classes and case mapping for ASCII, Latin-1 and Vietnamese letters, and String case mapping. */
public class CaseAndClass {
    /** Writes every char outside printable ASCII as u+hex, so the output does not depend on the console encoding. */
    static String esc(String s) {
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c >= ' ' && c < 0x7f) {
                b.append(c);
            } else {
                b.append("u+").append(Integer.toHexString(c));
            }
        }
        return b.toString();
    }

    static String esc(char c) {
        return esc(String.valueOf(c));
    }

    /** One letter per class test, in the order digit, letter, letter-or-digit, upper, lower. */
    static String classes(char c) {
        return (Character.isDigit(c) ? "d" : "-") + (Character.isLetter(c) ? "L" : "-") + (Character.isLetterOrDigit(c) ? "a" : "-")
                + (Character.isUpperCase(c) ? "U" : "-") + (Character.isLowerCase(c) ? "l" : "-");
    }

    static String classes(String s) {
        String out = "";
        for (int i = 0; i < s.length(); i++) {
            out += (i == 0 ? "" : " ") + classes(s.charAt(i));
        }
        return out;
    }

    static String upper(String s) {
        String out = "";
        for (int i = 0; i < s.length(); i++) {
            out += Character.toUpperCase(s.charAt(i));
        }
        return out;
    }

    static String lower(String s) {
        String out = "";
        for (int i = 0; i < s.length(); i++) {
            out += Character.toLowerCase(s.charAt(i));
        }
        return out;
    }

    public static void main(String[] args) {
        System.out.println(classes("09aZ_ @/:[`{")); // expect: d-a-- d-a-- -La-l -LaU- ----- ----- ----- ----- ----- ----- ----- -----
        System.out.println(upper("az09_@[`{~") + " " + lower("AZ09_@[`{~") + " " + esc(Character.toUpperCase('\u0000'))); // expect: AZ09_@[`{~ az09_@[`{~ u+0

        // Latin-1: accented letters map within the block except y with diaeresis; the signs are not letters.
        String latinLower = "\u00e0\u00e9\u00f1\u00f6\u00f8\u00fe\u00ff";
        String latinUpper = "\u00c0\u00c9\u00d1\u00d6\u00d8\u00de";
        System.out.println(classes(latinLower)); // expect: -La-l -La-l -La-l -La-l -La-l -La-l -La-l
        System.out.println(classes(latinUpper)); // expect: -LaU- -LaU- -LaU- -LaU- -LaU- -LaU-
        System.out.println(esc(upper(latinLower)) + " " + esc(lower(latinUpper))); // expect: u+c0u+c9u+d1u+d6u+d8u+deu+178 u+e0u+e9u+f1u+f6u+f8u+fe
        System.out.println(classes("\u00d7\u00f7\u00a9\u00bf\u00a0")); // expect: ----- ----- ----- ----- -----
        System.out.println(esc(Character.toUpperCase('\u00d7')) + " " + esc(Character.toLowerCase('\u00f7'))); // expect: u+d7 u+f7

        // Vietnamese: a with breve, d with stroke, o and u with horn, and the stacked-mark letters of Latin Extended Additional.
        String vietLower = "\u0103\u0111\u01a1\u01b0\u1ebf\u1ec7\u1edd\u1ef3";
        String vietUpper = "\u0102\u0110\u01a0\u01af\u1ebe\u1ec6\u1edc\u1ef2";
        System.out.println(classes(vietLower)); // expect: -La-l -La-l -La-l -La-l -La-l -La-l -La-l -La-l
        System.out.println(classes(vietUpper)); // expect: -LaU- -LaU- -LaU- -LaU- -LaU- -LaU- -LaU- -LaU-
        System.out.println(upper(vietLower).equals(vietUpper) + " " + lower(vietUpper).equals(vietLower)); // expect: true true
        System.out.println(esc(Character.toUpperCase('\u0111')) + " " + esc(Character.toLowerCase('\u01af')) + " "
                + esc(Character.toUpperCase('\u1edd'))); // expect: u+110 u+1b0 u+1edc

        System.out.println(esc("ti\u1ebfng vi\u1ec7t".toUpperCase())); // expect: TIu+1ebeNG VIu+1ec6T
        System.out.println(esc("\u0110\u01af\u1edcNG".toLowerCase())); // expect: u+111u+1b0u+1eddng
        System.out.println(esc("Ph\u1edf H\u00e0 N\u1ed9i".toUpperCase()) + " " + esc("\u0102N U\u1ed0NG".toLowerCase())); // expect: PHu+1ede Hu+c0 Nu+1ed8I u+103n uu+1ed1ng
        System.out.println("ti\u1ebfng vi\u1ec7t".toUpperCase().toLowerCase().equals("ti\u1ebfng vi\u1ec7t")); // expect: true
        String done = "\u0111\u00e3 xong";
        System.out.println((done.toLowerCase() == done) + " " + done.toUpperCase().equalsIgnoreCase(done) + " "
                + "\u0110\u00c3 XONG".equals(done.toUpperCase())); // expect: true true true

        // Digits are only the ASCII ones, in any radix up to 36.
        System.out.println(Character.digit('Z', 36) + " " + Character.digit('z', 36) + " " + Character.digit('7', 8) + " "
                + Character.digit('8', 8) + " " + Character.digit('1', 2) + " " + Character.digit('a', 37) + " " + Character.digit('0', 1)); // expect: 35 35 7 -1 1 -1 -1
        System.out.println(Character.forDigit(35, 36) + "" + Character.forDigit(0, 2) + Character.forDigit(9, 10) + " "
                + (int) Character.forDigit(5, 4) + " " + (int) Character.forDigit(-1, 10) + " " + (int) Character.forDigit(1, 37)); // expect: z09 0 0 0
        System.out.println(Character.MIN_RADIX + " " + Character.MAX_RADIX + " " + (int) Character.MIN_VALUE + " " + (int) Character.MAX_VALUE); // expect: 2 36 0 65535

        // Blanks: white space covers the ASCII controls; a space char is the blank and the no-break space.
        System.out.println(Character.isWhitespace(' ') + " " + Character.isWhitespace('\t') + " " + Character.isWhitespace('\n') + " "
                + Character.isWhitespace('\u000b') + " " + Character.isWhitespace('\u001c') + " " + Character.isWhitespace('\u00a0') + " "
                + Character.isWhitespace('x')); // expect: true true true true true false false
        System.out.println(Character.isSpaceChar(' ') + " " + Character.isSpaceChar('\u00a0') + " " + Character.isSpaceChar('\t')); // expect: true true false

        Character boxed = new Character('\u01b0');
        System.out.println(boxed.equals(Character.valueOf('\u01b0')) + " " + boxed.compareTo(new Character('\u01af')) + " "
                + boxed.hashCode() + " " + esc(boxed.toString())); // expect: true 1 432 u+1b0
    }
}
