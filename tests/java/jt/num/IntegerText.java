package jt.num;

/** Integer, Long, Byte and Short parsing at the edges of their ranges and radixes, and their text forms. */
public class IntegerText {
    static String fail(RuntimeException e) {
        return e.getClass().getName();
    }

    static String parseInt(String s, int radix) {
        try {
            return String.valueOf(Integer.parseInt(s, radix));
        } catch (RuntimeException e) {
            return fail(e);
        }
    }

    static String parseLong(String s, int radix) {
        try {
            return String.valueOf(Long.parseLong(s, radix));
        } catch (RuntimeException e) {
            return fail(e);
        }
    }

    static String parseByte(String s, int radix) {
        try {
            return String.valueOf(Byte.parseByte(s, radix));
        } catch (RuntimeException e) {
            return fail(e);
        }
    }

    static String parseShort(String s, int radix) {
        try {
            return String.valueOf(Short.parseShort(s, radix));
        } catch (RuntimeException e) {
            return fail(e);
        }
    }

    public static void main(String[] args) {
        // A sign is allowed once, before the digits; leading zeros are plain digits.
        System.out.println(Integer.parseInt("+5") + " " + Integer.parseInt("-0") + " " + Integer.parseInt("+0") + " "
                + Integer.parseInt("-007") + " " + Integer.parseInt("0000123")); // expect: 5 0 0 -7 123
        System.out.println(Integer.parseInt("2147483647") + " " + Integer.parseInt("-2147483648")); // expect: 2147483647 -2147483648
        System.out.println(parseInt("-10000000000000000000000000000000", 2) + " " + parseInt("1111111111111111111111111111111", 2)); // expect: -2147483648 2147483647
        System.out.println(parseInt("-80000000", 16) + " " + parseInt("FfFf", 16) + " " + parseInt("777", 8)); // expect: -2147483648 65535 511
        System.out.println(parseInt("zik0zj", 36) + " " + parseInt("-ZIK0ZK", 36) + " " + Integer.valueOf("-12", 8)); // expect: 2147483647 -2147483648 -10
        System.out.println(Integer.valueOf("2147483647").intValue() + 1); // expect: -2147483648

        // Out of range by one, a bad radix, stray signs, blanks and non-digits all refuse the text.
        System.out.println(parseInt("-2147483649", 10)); // expect: java.lang.NumberFormatException
        System.out.println(parseInt("99999999999", 10)); // expect: java.lang.NumberFormatException
        System.out.println(parseInt("80000000", 16)); // expect: java.lang.NumberFormatException
        System.out.println(parseInt("2", 2)); // expect: java.lang.NumberFormatException
        System.out.println(parseInt("zik0zk", 36)); // expect: java.lang.NumberFormatException
        System.out.println(parseInt("5", 1)); // expect: java.lang.NumberFormatException
        System.out.println(parseInt("5", 37)); // expect: java.lang.NumberFormatException
        System.out.println(parseInt("+", 10)); // expect: java.lang.NumberFormatException
        System.out.println(parseInt("+-5", 10)); // expect: java.lang.NumberFormatException
        System.out.println(parseInt("--5", 10)); // expect: java.lang.NumberFormatException
        System.out.println(parseInt(" 5", 10)); // expect: java.lang.NumberFormatException
        System.out.println(parseInt("5 ", 10)); // expect: java.lang.NumberFormatException
        System.out.println(parseInt("0x10", 16)); // expect: java.lang.NumberFormatException
        System.out.println(parseInt("1.0", 10)); // expect: java.lang.NumberFormatException
        System.out.println(parseInt(null, 10)); // expect: java.lang.NumberFormatException

        System.out.println(Long.parseLong("9223372036854775807") + " " + Long.valueOf("-0").longValue()); // expect: 9223372036854775807 0
        System.out.println(parseLong("-8000000000000000", 16) + " " + parseLong("7fffffffffffffff", 16)); // expect: -9223372036854775808 9223372036854775807
        System.out.println(parseLong("-1y2p0ij32e8e8", 36) + " " + parseLong("1Y2P0IJ32E8E7", 36)); // expect: -9223372036854775808 9223372036854775807
        System.out.println(parseLong("-1000000000000000000000000000000000000000000000000000000000000000", 2)); // expect: -9223372036854775808
        System.out.println(parseLong("9223372036854775808", 10)); // expect: java.lang.NumberFormatException
        System.out.println(parseLong("-9223372036854775809", 10)); // expect: java.lang.NumberFormatException
        System.out.println(parseLong("8000000000000000", 16)); // expect: java.lang.NumberFormatException
        System.out.println(parseLong("123L", 10)); // expect: java.lang.NumberFormatException
        System.out.println(parseLong("", 10)); // expect: java.lang.NumberFormatException

        System.out.println(Byte.parseByte("-128") + " " + Byte.parseByte("+127") + " " + parseByte("7f", 16) + " "
                + parseByte("-80", 16) + " " + Byte.valueOf("-1", 2)); // expect: -128 127 127 -128 -1
        System.out.println(parseByte("128", 10)); // expect: java.lang.NumberFormatException
        System.out.println(parseByte("-129", 10)); // expect: java.lang.NumberFormatException
        System.out.println(parseByte("ff", 16)); // expect: java.lang.NumberFormatException
        System.out.println(Short.parseShort("-32768") + " " + Short.parseShort("32767") + " " + parseShort("-8000", 16) + " "
                + parseShort("111111111111111", 2) + " " + Short.valueOf("077")); // expect: -32768 32767 -32768 32767 77
        System.out.println(parseShort("32768", 10)); // expect: java.lang.NumberFormatException
        System.out.println(parseShort("ffff", 16)); // expect: java.lang.NumberFormatException
        System.out.println(Byte.toString((byte) -128) + " " + Short.toString((short) -32768) + " " + new Byte(Byte.MAX_VALUE) + " "
                + new Short(Short.MAX_VALUE)); // expect: -128 -32768 127 32767

        // Narrowing keeps the low bits; widening a negative byte keeps its sign.
        System.out.println(new Integer(200).byteValue() + " " + new Integer(70000).shortValue() + " "
                + new Long(0x100000005L).intValue() + " " + new Short((short) -1).byteValue() + " " + new Byte((byte) -1).longValue()); // expect: -56 4464 5 -1 -1

        // The unsigned forms write all 32 bits of a negative value, without leading zeros.
        System.out.println(Integer.toHexString(Integer.MIN_VALUE) + " " + Integer.toHexString(-2) + " " + Integer.toHexString(0)
                + " " + Integer.toHexString(0xCAFE)); // expect: 80000000 fffffffe 0 cafe
        System.out.println(Integer.toOctalString(-1) + " " + Integer.toOctalString(Integer.MIN_VALUE) + " " + Integer.toOctalString(0)); // expect: 37777777777 20000000000 0
        System.out.println(Integer.toBinaryString(-1)); // expect: 11111111111111111111111111111111
        System.out.println(Integer.toBinaryString(Integer.MIN_VALUE)); // expect: 10000000000000000000000000000000
        System.out.println(Integer.toBinaryString(-128) + " " + Integer.toBinaryString(0)); // expect: 11111111111111111111111110000000 0
        System.out.println(Long.toHexString(-1L) + " " + Long.toHexString(0L) + " " + Long.toHexString(0xABCDEFL << 32)); // expect: ffffffffffffffff 0 abcdef00000000

        // The signed radix forms put a '-' before the digits; a radix out of range means decimal.
        System.out.println(Integer.toString(Integer.MAX_VALUE, 2) + " " + Integer.toString(Integer.MIN_VALUE, 2)); // expect: 1111111111111111111111111111111 -10000000000000000000000000000000
        System.out.println(Integer.toString(Integer.MAX_VALUE, 36) + " " + Integer.toString(-8, 8) + " " + Integer.toString(0, 2)
                + " " + Integer.toString(255, 99) + " " + Integer.toString(255, 1)); // expect: zik0zj -10 0 255 255
        System.out.println(Long.toString(Long.MIN_VALUE, 2)); // expect: -1000000000000000000000000000000000000000000000000000000000000000
        System.out.println(Long.toString(Long.MAX_VALUE, 36) + " " + Long.toString(Long.MIN_VALUE, 36) + " "
                + Long.toString(Long.MIN_VALUE, 16) + " " + Long.toString(-1L, 16)); // expect: 1y2p0ij32e8e7 -1y2p0ij32e8e8 -8000000000000000 -1
        System.out.println(Long.toString(Long.MAX_VALUE, 8) + " " + Long.toString(5L, 99) + " " + Long.toString(-12345L, 10)); // expect: 777777777777777777777 5 -12345
        System.out.println(Integer.signum(Integer.MIN_VALUE) + " " + Integer.signum(0) + " " + Integer.signum(7)); // expect: -1 0 1
    }
}
