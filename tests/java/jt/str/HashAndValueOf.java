package jt.str;

/** hashCode values fixed by the Java definitions, and the text forms of valueOf / toString / parse. */
public class HashAndValueOf {
    public static void main(String[] args) {
        System.out.println("".hashCode() + " " + "a".hashCode() + " " + "hello".hashCode()); // expect: 0 97 99162322
        System.out.println("Hello, World!".hashCode()); // expect: 1498789909
        System.out.println("the quick brown fox jumps over the lazy dog".hashCode()); // expect: -2082818701
        System.out.println("\uffff\u0000z".hashCode()); // expect: 62979257
        System.out.println(new StringBuffer("hel").append("lo").toString().hashCode()); // expect: 99162322
        System.out.println(Integer.valueOf(-5).hashCode() + " " + Long.valueOf(-1L).hashCode() + " "
                + Long.valueOf(1L << 32).hashCode()); // expect: -5 0 1
        System.out.println(Boolean.TRUE.hashCode() + " " + Boolean.FALSE.hashCode() + " "
                + Character.valueOf('a').hashCode()); // expect: 1231 1237 97
        System.out.println(Float.valueOf(1.5f).hashCode() + " " + Double.valueOf(1.5).hashCode()); // expect: 1069547520 1073217536
        System.out.println(Short.valueOf((short) -3).hashCode() + " " + Byte.valueOf((byte) 7).hashCode()); // expect: -3 7

        System.out.println(String.valueOf(Integer.MIN_VALUE) + " " + String.valueOf(Long.MAX_VALUE)); // expect: -2147483648 9223372036854775807
        System.out.println(String.valueOf('q') + String.valueOf(true) + String.valueOf((Object) null)); // expect: qtruenull
        System.out.println(Integer.toString(255, 16) + " " + Integer.toHexString(-1) + " " + Integer.toBinaryString(5)
                + " " + Integer.toOctalString(8) + " " + Integer.toString(Integer.MIN_VALUE, 36)); // expect: ff ffffffff 101 10 -zik0zk
        System.out.println(Long.toHexString(Long.MIN_VALUE) + " " + Long.toString(-255L, 16)); // expect: 8000000000000000 -ff
        System.out.println(Integer.parseInt("-123") + Integer.parseInt("7fffffff", 16)); // expect: 2147483524
        System.out.println(Long.parseLong("-9223372036854775808") + " " + Integer.parseInt("+42")); // expect: -9223372036854775808 42
        System.out.println(Character.forDigit(11, 16) + " " + Character.digit('f', 16) + " " + Character.digit('g', 16)); // expect: b 15 -1
        String[] bad = { "abc", "", "2147483648", "-", "12x" };
        String out = "";
        for (int i = 0; i < bad.length; i++) {
            try {
                out += Integer.parseInt(bad[i]);
            } catch (NumberFormatException e) {
                out += "NFE;";
            }
        }
        System.out.println(out); // expect: NFE;NFE;NFE;NFE;NFE;
        System.out.println(Integer.valueOf(7).equals(Integer.valueOf(7)) + " " + Integer.valueOf(7).equals(Long.valueOf(7))); // expect: true false
        System.out.println(Integer.valueOf(3).compareTo(Integer.valueOf(9)) < 0); // expect: true
    }
}
