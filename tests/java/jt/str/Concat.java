package jt.str;

/** String concatenation of every kind of operand, evaluated left to right, with null as "null". */
public class Concat {
    static class NullText {
        public String toString() {
            return null;
        }
    }

    static class Point {
        int x = 1;
        int y = -2;

        public String toString() {
            return "(" + x + "," + y + ")";
        }
    }

    public static void main(String[] args) {
        String none = null;
        Object nothing = null;
        char c = 'c';
        byte b = -1;
        short s = 300;
        long l = Long.MIN_VALUE;
        System.out.println("" + c + 1 + 2L + true + none + nothing); // expect: c12truenullnull
        System.out.println("" + b + s + l); // expect: -1300-9223372036854775808
        System.out.println(1 + 2 + "x" + 1 + 2); // expect: 3x12
        System.out.println('a' + 'b' + "|" + 'a' + 'b'); // expect: 195|ab
        System.out.println("p=" + new Point() + " n=" + new NullText()); // expect: p=(1,-2) n=null
        System.out.println("f=" + 1.5f + " d=" + 0.25 + " z=" + -0.0 + " i=" + (1 / 0.0)); // expect: f=1.5 d=0.25 z=-0.0 i=Infinity
        System.out.println(none + none); // expect: nullnull
        String acc = "";
        for (int i = 0; i < 5; i++) {
            acc += i;
            acc += ',';
        }
        System.out.println(acc); // expect: 0,1,2,3,4,
        String x = "x";
        final String constant = "x";
        System.out.println((constant + "y" == "xy") + " " + (x + "y" == "xy") + " " + (x + "y").equals("xy")); // expect: true false true
        char[] letters = { 'h', 'i' };
        System.out.println("letters " + String.valueOf(letters)); // expect: letters hi
        int count = 0;
        String side = "a" + (count++) + (count++) + count;
        System.out.println(side); // expect: a012
    }
}
