package jt.refl;

import java.lang.reflect.Field;
import java.lang.reflect.Modifier;

/**
 * Declared fields listed (not those of the superclass), read with boxing and the widening
 * getters, static fields read with a null object, and the checks of Field.get.
 */
public class Fields {
    static class Parent {
        public int inherited = 1;
    }

    static class Holder extends Parent {
        public static final String NAME = "holder";
        static long counter = 1L << 40;
        private int count = 42;
        protected char letter = 'q';
        public boolean on = true;
        short small = -3;
        byte tiny = 9;
        float ratio = 0.25f;
        double precise = 0.5;
        Object ref;
        int[] numbers = {1, 2};
    }

    static class Empty {
    }

    static String name(Throwable t) {
        return t.getClass().getName();
    }

    static String sorted(Field[] fields) {
        String[] names = new String[fields.length];
        for (int i = 0; i < fields.length; i++) {
            names[i] = fields[i].getName();
        }
        java.util.Arrays.sort(names);
        StringBuffer out = new StringBuffer();
        for (int i = 0; i < names.length; i++) {
            out.append(i == 0 ? "" : ",").append(names[i]);
        }
        return out.toString();
    }

    public static void main(String[] args) throws Exception {
        Holder h = new Holder();
        Field[] fields = Holder.class.getDeclaredFields();
        System.out.println(fields.length + " " + sorted(fields)); // expect: 11 NAME,count,counter,letter,numbers,on,precise,ratio,ref,small,tiny
        System.out.println(Empty.class.getDeclaredFields().length); // expect: 0

        Field count = Holder.class.getDeclaredField("count");
        count.setAccessible(true);
        Object boxed = count.get(h);
        System.out.println(boxed.getClass().getName() + " " + boxed + " " + count.getInt(h) + " " + count.getLong(h) + " " + count.getDouble(h)); // expect: java.lang.Integer 42 42 42 42.0
        System.out.println(Modifier.toString(count.getModifiers()) + " " + count.getName() + " " + count.getDeclaringClass().getName()); // expect: private count jt.refl.Fields$Holder

        Field letter = Holder.class.getDeclaredField("letter");
        System.out.println(letter.get(h) + " " + letter.getChar(h) + " " + letter.getInt(h)); // expect: q q 113
        Field on = Holder.class.getField("on");
        System.out.println(on.get(h) + " " + on.getBoolean(h)); // expect: true true
        System.out.println(Holder.class.getDeclaredField("small").getShort(h) + " " + Holder.class.getDeclaredField("tiny").getByte(h) + " " + Holder.class.getDeclaredField("tiny").getLong(h)); // expect: -3 9 9
        System.out.println(Holder.class.getDeclaredField("ratio").get(h) + " " + Holder.class.getDeclaredField("ratio").getDouble(h) + " " + Holder.class.getDeclaredField("precise").getDouble(h)); // expect: 0.25 0.25 0.5
        System.out.println(Holder.class.getDeclaredField("ref").get(h) + " " + ((int[]) Holder.class.getDeclaredField("numbers").get(h))[1]); // expect: null 2

        Field name = Holder.class.getField("NAME");
        System.out.println(name.get(null) + " " + Modifier.toString(name.getModifiers())); // expect: holder public static final
        System.out.println(Holder.class.getDeclaredField("counter").get(null) + " " + Holder.class.getDeclaredField("counter").getLong(null)); // expect: 1099511627776 1099511627776
        System.out.println(Holder.class.getField("inherited").getDeclaringClass().getName()); // expect: jt.refl.Fields$Parent

        try {
            Holder.class.getDeclaredField("inherited");
        } catch (NoSuchFieldException e) {
            System.out.println(name(e)); // expect: java.lang.NoSuchFieldException
        }
        try {
            Holder.class.getField("count");
        } catch (NoSuchFieldException e) {
            System.out.println(name(e)); // expect: java.lang.NoSuchFieldException
        }
        try {
            count.get(new Empty());
        } catch (IllegalArgumentException e) {
            System.out.println(name(e)); // expect: java.lang.IllegalArgumentException
        }
        try {
            count.get(null);
        } catch (NullPointerException e) {
            System.out.println(name(e)); // expect: java.lang.NullPointerException
        }
        try {
            on.getInt(h);
        } catch (IllegalArgumentException e) {
            System.out.println(name(e)); // expect: java.lang.IllegalArgumentException
        }
        System.out.println(count.equals(Holder.class.getDeclaredField("count")) + " " + count.equals(on)); // expect: true false
    }
}
