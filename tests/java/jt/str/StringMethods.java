package jt.str;

/** String searching, slicing, splitting on a plain separator, trimming, comparing and case mapping. */
public class StringMethods {
    static String show(String[] parts) {
        String s = parts.length + ":";
        for (int i = 0; i < parts.length; i++) {
            s += "[" + parts[i] + "]";
        }
        return s;
    }

    public static void main(String[] args) {
        String hello = "hello world";
        System.out.println(hello.substring(6) + "|" + hello.substring(1, 4) + "|" + hello.substring(3, 3) + "|"); // expect: world|ell||
        System.out.println(hello.indexOf('o') + " " + hello.indexOf('o', 5) + " " + hello.lastIndexOf('o') + " "
                + hello.indexOf('z')); // expect: 4 7 7 -1
        System.out.println(hello.indexOf("lo") + " " + hello.indexOf("l", 4) + " " + hello.lastIndexOf("l") + " "
                + hello.indexOf("") + " " + hello.indexOf("zz")); // expect: 3 9 9 0 -1
        System.out.println(hello.charAt(0) + "" + hello.charAt(10) + " " + hello.length()); // expect: hd 11

        System.out.println(show("a,b,,c,,".split(","))); // expect: 4:[a][b][][c]
        System.out.println(show("a,b,c".split(",", 2))); // expect: 2:[a][b,c]
        System.out.println(show("a,b,,".split(",", -1))); // expect: 4:[a][b][][]
        System.out.println(show("".split(","))); // expect: 1:[]
        System.out.println(show(",".split(","))); // expect: 0:
        System.out.println(show(",x".split(","))); // expect: 2:[][x]
        System.out.println(show("1.2.3".split("\\."))); // expect: 3:[1][2][3]
        System.out.println(show("no separator".split(";"))); // expect: 1:[no separator]

        System.out.println("[" + "  x y  ".trim() + "][" + "\t\n x\u0000".trim() + "][" + "   ".trim() + "]"); // expect: [x y][x][]
        System.out.println("abc".equals("abc") + " " + "abc".equals("abd") + " " + "abc".equals(null) + " "
                + "ABC".equalsIgnoreCase("abc")); // expect: true false false true
        System.out.println("apple".compareTo("banana") + " " + "ab".compareTo("abc") + " " + "b".compareTo("a") + " "
                + "Z".compareTo("a") + " " + "same".compareTo("same")); // expect: -1 -1 1 -7 0
        System.out.println(hello.startsWith("hell") + " " + hello.startsWith("world", 6) + " " + hello.endsWith("ld")
                + " " + hello.contains("o w") + " " + "".isEmpty()); // expect: true true true true true
        System.out.println(hello.replace('l', 'L') + " " + hello.toUpperCase() + " " + "MiXeD".toLowerCase()); // expect: heLLo worLd HELLO WORLD mixed
        System.out.println("con".concat("cat") + " " + new String(hello.toCharArray(), 6, 5) + " "
                + String.valueOf(new char[] { 'o', 'k' })); // expect: concat world ok
        try {
            hello.substring(5, 2);
        } catch (IndexOutOfBoundsException e) {
            System.out.println(e.getClass().getName()); // expect: java.lang.StringIndexOutOfBoundsException
        }
        try {
            hello.charAt(11);
        } catch (IndexOutOfBoundsException e) {
            System.out.println(e.getClass().getName()); // expect: java.lang.StringIndexOutOfBoundsException
        }
    }
}
