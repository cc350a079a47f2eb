package jt.conv;

/** i2b and i2s sign-extend the low bits, i2c zero-extends; compound assignments narrow implicitly. */
public class NarrowInt {
    static int[] values = { 200, 128, 255, 0x1234, -1, 32768, 65535, 0x18000, 0x12345 };

    public static void main(String[] args) {
        for (int i = 0; i < values.length; i++) {
            int v = values[i];
            System.out.println(v + ": " + (byte) v + " " + (int) (char) v + " " + (short) v);
        }
        // expect: 200: -56 200 200
        // expect: 128: -128 128 128
        // expect: 255: -1 255 255
        // expect: 4660: 52 4660 4660
        // expect: -1: -1 65535 -1
        // expect: 32768: 0 32768 -32768
        // expect: 65535: -1 65535 -1
        // expect: 98304: 0 32768 -32768
        // expect: 74565: 69 9029 9029
        byte b = 127;
        b++;
        System.out.println(b); // expect: -128
        b = 10;
        b *= 30;
        System.out.println(b); // expect: 44
        short s = 1;
        s <<= 15;
        System.out.println(s); // expect: -32768
        char c = 'A';
        c -= 66;
        System.out.println((int) c); // expect: 65535
        c = 'z';
        c++;
        System.out.println(c); // expect: {
        System.out.println('a' + 1); // expect: 98
        System.out.println((char) ('a' + 1)); // expect: b
        char high = (char) values[6];
        System.out.println(high > 0); // expect: true
        System.out.println(high + 1); // expect: 65536
        byte neg = (byte) values[2];
        System.out.println(neg >>> 28); // expect: 15
        System.out.println((neg & 0xFF) >>> 4); // expect: 15
        long asLong = neg;
        System.out.println(asLong); // expect: -1
    }
}
