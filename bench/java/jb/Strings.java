package jb;

// String building and reading.
public class Strings {
    public static void main(String[] args) {
        int total = 0;
        for (int round = 0; round < 12000; round++) {
            StringBuffer sb = new StringBuffer();
            for (int i = 0; i < 50; i++) {
                sb.append("x").append(i).append(',');
            }
            String s = sb.toString();
            for (int i = 0; i < s.length(); i++) total += s.charAt(i);
            total += s.indexOf("49");
        }
        System.out.println(total);
    }
}
