package jt.util;

import java.util.Objects;

/** Objects compares, hashes and prints with nulls allowed; requireNonNull throws NullPointerException. */
public class ObjectsOps {
    public static void main(String[] args) {
        System.out.println(Objects.equals(null, null) + " " + Objects.equals("a", null) + " " + Objects.equals(null, "a") + " " + Objects.equals("a", new String("a"))); // expect: true false false true
        Object[] a = {new int[] {1, 2}, new Object[] {"x", new long[] {3}}, null};
        Object[] b = {new int[] {1, 2}, new Object[] {"x", new long[] {3}}, null};
        Object[] c = {new int[] {1, 2}, new Object[] {"x", new long[] {4}}, null};
        System.out.println(Objects.deepEquals(a, b) + " " + Objects.deepEquals(a, c) + " " + Objects.equals(a, b)); // expect: true false false
        System.out.println(Objects.deepEquals(new double[] {0.0}, new double[] {-0.0}) + " " + Objects.deepEquals(new float[] {Float.NaN}, new float[] {Float.NaN})); // expect: false true
        System.out.println(Objects.deepEquals(null, null) + " " + Objects.deepEquals("s", "s") + " " + Objects.deepEquals(new int[0], new long[0])); // expect: true true false
        System.out.println(Objects.hashCode(null) + " " + Objects.hashCode("ab") + " " + Objects.hash(new Object[] {"a", null, new Integer(3)})); // expect: 0 3105 123011
        System.out.println(Objects.toString(null) + " " + Objects.toString(null, "dflt") + " " + Objects.toString(new Integer(4), "dflt")); // expect: null dflt 4
        System.out.println(Objects.isNull(null) + " " + Objects.nonNull(null) + " " + Objects.isNull("") + " " + Objects.nonNull("")); // expect: true false false true
        System.out.println(Objects.requireNonNull("here") + " " + Objects.requireNonNull("too", "msg") + " " + Objects.requireNonNullElse(null, "else") + " " + Objects.requireNonNullElse("first", "else")); // expect: here too else first
        try {
            Objects.requireNonNull(null);
        } catch (NullPointerException e) {
            System.out.println("requireNonNull NPE"); // expect: requireNonNull NPE
        }
        try {
            Objects.requireNonNull(null, "message");
        } catch (NullPointerException e) {
            System.out.println("requireNonNull " + e.getMessage()); // expect: requireNonNull message
        }
        try {
            Objects.requireNonNullElse(null, null);
        } catch (NullPointerException e) {
            System.out.println("requireNonNullElse NPE"); // expect: requireNonNullElse NPE
        }
    }
}
