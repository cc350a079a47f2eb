package jt.str;

/** StringBuilder and StringBuffer append every kind of value in its Java text form. */
public class BuilderAppend {
    static class Named {
        public String toString() {
            return "Named!";
        }
    }

    public static void main(String[] args) {
        StringBuilder sb = new StringBuilder();
        sb.append("s").append('c').append(42).append(-7L).append(true).append(false);
        System.out.println(sb.toString() + " " + sb.length()); // expect: sc42-7truefalse 15
        sb = new StringBuilder();
        sb.append((Object) null).append('|').append((String) null).append('|').append(new Named());
        System.out.println(sb); // expect: null|null|Named!
        sb = new StringBuilder();
        char[] chars = { 'x', 'y', 'z' };
        sb.append(chars).append(',').append(chars, 1, 2).append(',').append(1.5f).append(',').append(0.25);
        System.out.println(sb); // expect: xyz,yz,1.5,0.25
        sb = new StringBuilder("start:");
        sb.append(Integer.MIN_VALUE).append(' ').append(Long.MIN_VALUE).append(' ').append((char) ('a' + 2))
                .append(' ').append('a' + 2);
        System.out.println(sb); // expect: start:-2147483648 -9223372036854775808 c 99
        sb = new StringBuilder();
        sb.append(new StringBuffer("buf")).append((CharSequence) "seq").append(-0.0).append(' ').append(1.0f / 0.0f);
        System.out.println(sb); // expect: bufseq-0.0 Infinity
        sb = new StringBuilder(1);
        for (int i = 0; i < 1000; i++) {
            sb.append((char) ('a' + i % 26));
        }
        System.out.println(sb.length() + " " + sb.charAt(999) + " " + sb.substring(26, 30)); // expect: 1000 l abcd

        StringBuffer buffer = new StringBuffer();
        buffer.append(1).append('+').append(2L).append('=').append(3.0).append(' ').append(true).append(' ')
                .append((Object) "o");
        System.out.println(buffer); // expect: 1+2=3.0 true o
        byte b = -1;
        short s = -2;
        System.out.println(new StringBuffer().append(b).append(s).toString()); // expect: -1-2
    }
}
