package jt.big;

import java.math.BigInteger;

/** Shifts and bit operations in two's complement, negative values included. */
public class Bits {
    static BigInteger big(String s) {
        return new BigInteger(s);
    }

    public static void main(String[] args) {
        System.out.println(big("-5").shiftRight(1) + " " + big("-1").shiftRight(10) + " " + big("5").shiftRight(1) + " " + big("-5").shiftLeft(3)); // expect: -3 -1 2 -40
        System.out.println(big("1").shiftLeft(70) + " " + big("1").shiftLeft(70).shiftRight(69) + " " + big("-5").shiftLeft(-1)); // expect: 1180591620717411303424 2 -3
        System.out.println(big("-1").and(big("12")) + " " + big("12").andNot(big("-1")) + " " + big("-6").or(big("3")) + " " + big("-6").xor(big("3"))); // expect: 12 0 -5 -7
        System.out.println(big("-256").and(big("-1")) + " " + big("-256").or(big("255")) + " " + big("6").andNot(big("3")) + " " + big("-8").andNot(big("-16"))); // expect: -256 -1 4 8
        System.out.println(big("5").not() + " " + big("-1").not() + " " + big("0").not()); // expect: -6 0 -1
        System.out.println(big("5").bitLength() + " " + big("-1").bitLength() + " " + big("-128").bitLength() + " " + big("128").bitLength() + " " + big("0").bitLength()); // expect: 3 0 7 8 0
        System.out.println(big("7").bitCount() + " " + big("-1").bitCount() + " " + big("-8").bitCount() + " " + big("255").bitCount()); // expect: 3 0 3 8
        System.out.println(big("5").testBit(0) + " " + big("5").testBit(1) + " " + big("-2").testBit(0) + " " + big("-2").testBit(100)); // expect: true false false true
        System.out.println(big("5").setBit(1) + " " + big("5").clearBit(0) + " " + big("5").flipBit(2) + " " + big("-1").clearBit(0) + " " + big("0").setBit(64)); // expect: 7 4 1 -2 18446744073709551616
        System.out.println(big("40").getLowestSetBit() + " " + big("-40").getLowestSetBit() + " " + big("0").getLowestSetBit() + " " + big("1").getLowestSetBit()); // expect: 3 3 -1 0
        try {
            big("5").testBit(-1);
        } catch (ArithmeticException e) {
            System.out.println(e.getClass().getName()); // expect: java.lang.ArithmeticException
        }
        System.out.println(big("0").shiftRight(Integer.MIN_VALUE) + " " + big("9").shiftLeft(0) + " " + big("9").shiftRight(0)); // expect: 0 9 9
    }
}
