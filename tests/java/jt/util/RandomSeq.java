package jt.util;

import java.util.Random;

/** Random is Java SE's 48-bit generator bit for bit: the same seed gives the same sequence of every kind. */
public class RandomSeq {
    public static void main(String[] args) {
        System.out.println(new Random(42).nextInt()); // expect: -1170105035
        Random r = new Random(12345);
        StringBuffer ints = new StringBuffer();
        for (int n = 0; n < 6; n++) {
            ints.append(r.nextInt(100)).append(' ').append(r.nextInt(64)).append(' ');
        }
        System.out.println(ints.toString().trim()); // expect: 51 32 41 58 55 2 75 7 1 2 17 63
        System.out.println(r.nextInt(1) + " " + r.nextInt(Integer.MAX_VALUE) + " " + r.nextInt(1 << 30)); // expect: 0 1962470806 685211506
        System.out.println(r.nextLong() + " " + r.nextLong()); // expect: 2132282762986792902 -1295923446742132471
        System.out.println(r.nextBoolean() + " " + r.nextBoolean() + " " + r.nextBoolean()); // expect: false true false
        System.out.println(Float.floatToIntBits(r.nextFloat()) + " " + Double.doubleToLongBits(r.nextDouble())); // expect: 1032212848 4603382797438769801
        byte[] bytes = new byte[7];
        r.nextBytes(bytes);
        StringBuffer text = new StringBuffer();
        for (int n = 0; n < bytes.length; n++) {
            text.append(bytes[n]).append(' ');
        }
        System.out.println(text.toString().trim()); // expect: -5 40 -20 86 66 -87 88
        // Rounded to a millionth: the logarithm inside may differ in the last bit between libraries.
        StringBuffer gauss = new StringBuffer();
        for (int n = 0; n < 4; n++) {
            gauss.append((long) Math.floor(r.nextGaussian() * 1000000.0)).append(' ');
        }
        System.out.println(gauss.toString().trim()); // expect: 978035 -889858 1930384 -871061
        System.out.println(r.nextInt()); // expect: -284814185

        Random a = new Random(99);
        a.nextGaussian();
        a.setSeed(5);
        Random b = new Random(5);
        System.out.println((a.nextGaussian() == b.nextGaussian()) + " " + (a.nextInt() == b.nextInt())); // expect: true true
        Random unseeded1 = new Random();
        Random unseeded2 = new Random();
        boolean differ = false;
        for (int n = 0; n < 4; n++) {
            if (unseeded1.nextInt() != unseeded2.nextInt()) {
                differ = true;
            }
        }
        System.out.println(differ); // expect: true
        try {
            r.nextInt(0);
        } catch (IllegalArgumentException e) {
            System.out.println("nextInt 0 " + e.getClass().getName()); // expect: nextInt 0 java.lang.IllegalArgumentException
        }
    }
}
