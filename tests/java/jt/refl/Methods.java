package jt.refl;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;

/**
 * Methods looked up by name and parameter types (public ones up the superclass chain and in
 * interfaces, declared ones of any access), invoked with boxed and widened arguments,
 * overriding through a superclass's Method, static methods with any target, and the
 * argument checks of invoke.
 */
public class Methods {
    interface Named {
        String label();
    }

    interface Titled extends Named {
    }

    abstract static class Base implements Named {
        public int size() {
            return 1;
        }

        public String who() {
            return "base";
        }
    }

    static class Item extends Base {
        int count;

        public String label() {
            return "item";
        }

        public String who() {
            return "item";
        }

        private String secret(int n) {
            return "secret" + n;
        }

        public void setCount(int n) {
            count = n;
        }

        public long wide(long x) {
            return x * 2;
        }

        public double half(double x) {
            return x / 2;
        }

        public boolean flag(boolean b) {
            return !b;
        }

        public char next(char c) {
            return (char) (c + 1);
        }

        public byte neg(byte b) {
            return (byte) -b;
        }

        public short twice(short s) {
            return (short) (s * 2);
        }

        public float third(float f) {
            return f / 4;
        }

        public String join(String a, Object b) {
            return a + b;
        }

        public int[] pair(int a, int b) {
            return new int[] {a, b};
        }

        public static int add(int a, int b) {
            return a + b;
        }
    }

    static String name(Throwable t) {
        return t.getClass().getName();
    }

    static Class[] types(Class a) {
        return new Class[] {a};
    }

    static Object[] args(Object a) {
        return new Object[] {a};
    }

    public static void main(String[] args) throws Exception {
        Item item = new Item();
        Method m = Item.class.getMethod("toString", new Class[0]);
        System.out.println(m.getName() + " " + m.getDeclaringClass().getName()); // expect: toString java.lang.Object
        try {
            Item.class.getDeclaredMethod("toString", new Class[0]);
        } catch (NoSuchMethodException e) {
            System.out.println(name(e)); // expect: java.lang.NoSuchMethodException
        }
        System.out.println(Item.class.getMethod("size", null).getDeclaringClass().getName()); // expect: jt.refl.Methods$Base
        System.out.println(Titled.class.getMethod("label", new Class[0]).getDeclaringClass().getName()); // expect: jt.refl.Methods$Named
        System.out.println(Base.class.getMethod("label", new Class[0]).invoke(item, null)); // expect: item
        try {
            Item.class.getMethod("secret", types(int.class));
        } catch (NoSuchMethodException e) {
            System.out.println(name(e)); // expect: java.lang.NoSuchMethodException
        }
        Method secret = Item.class.getDeclaredMethod("secret", types(Integer.TYPE));
        secret.setAccessible(true);
        System.out.println(secret.invoke(item, args(new Integer(7))) + " " + Modifier.isPrivate(secret.getModifiers())); // expect: secret7 true

        Method who = Base.class.getMethod("who", new Class[0]);
        System.out.println(who.invoke(item, null) + " " + who.invoke(new Base() {
            public String label() {
                return "anon";
            }
        }, new Object[0])); // expect: item base

        Method add = Item.class.getMethod("add", new Class[] {int.class, int.class});
        System.out.println(add.invoke(null, new Object[] {new Integer(2), new Integer(3)}) + " " + add.invoke("any", new Object[] {new Short((short) 4), new Byte((byte) 5)})); // expect: 5 9
        System.out.println(Modifier.toString(add.getModifiers()) + " " + add.equals(Item.class.getMethod("add", new Class[] {int.class, int.class})) + " " + (add == Item.class.getMethod("add", new Class[] {int.class, int.class}))); // expect: public static true false

        Item.class.getMethod("setCount", types(int.class)).invoke(item, args(new Character('A')));
        System.out.println(item.count); // expect: 65
        Method wide = Item.class.getMethod("wide", types(long.class));
        System.out.println(wide.invoke(item, args(new Integer(21))) + " " + wide.invoke(item, args(new Long(1L << 40)))); // expect: 42 2199023255552
        Method half = Item.class.getMethod("half", types(double.class));
        System.out.println(half.invoke(item, args(new Integer(3))) + " " + half.invoke(item, args(new Float(5f))) + " " + half.invoke(item, args(new Long(9)))); // expect: 1.5 2.5 4.5
        System.out.println(Item.class.getMethod("flag", types(boolean.class)).invoke(item, args(Boolean.TRUE))); // expect: false
        System.out.println(Item.class.getMethod("next", types(char.class)).invoke(item, args(new Character('x')))); // expect: y
        System.out.println(Item.class.getMethod("neg", types(byte.class)).invoke(item, args(new Byte((byte) 5)))); // expect: -5
        System.out.println(Item.class.getMethod("twice", types(short.class)).invoke(item, args(new Byte((byte) 21)))); // expect: 42
        System.out.println(Item.class.getMethod("third", types(float.class)).invoke(item, args(new Integer(6)))); // expect: 1.5
        System.out.println(Item.class.getMethod("join", new Class[] {String.class, Object.class}).invoke(item, new Object[] {"a", new Integer(1)})); // expect: a1
        int[] pair = (int[]) Item.class.getMethod("pair", new Class[] {int.class, int.class}).invoke(item, new Object[] {new Integer(1), new Integer(2)});
        System.out.println(pair.length + " " + pair[1]); // expect: 2 2
        Object none = Item.class.getMethod("setCount", types(int.class)).invoke(item, args(new Integer(3)));
        System.out.println(none + " " + item.count); // expect: null 3

        Object[][] bad = {
            {wide, item, args(new Double(1))},
            {wide, item, args(null)},
            {wide, item, new Object[0]},
            {wide, "not an item", args(new Integer(1))},
            {Item.class.getMethod("join", new Class[] {String.class, Object.class}), item, new Object[] {new Integer(1), "b"}},
            {Item.class.getMethod("setCount", types(int.class)), item, args(new Long(1))},
            {Item.class.getMethod("flag", types(boolean.class)), item, args(new Integer(1))},
        };
        for (int i = 0; i < bad.length; i++) {
            try {
                ((Method) bad[i][0]).invoke(bad[i][1], (Object[]) bad[i][2]);
                System.out.println("invoked");
            } catch (IllegalArgumentException e) {
                System.out.println(name(e));
            }
        }
        // expect: java.lang.IllegalArgumentException
        // expect: java.lang.IllegalArgumentException
        // expect: java.lang.IllegalArgumentException
        // expect: java.lang.IllegalArgumentException
        // expect: java.lang.IllegalArgumentException
        // expect: java.lang.IllegalArgumentException
        // expect: java.lang.IllegalArgumentException
        try {
            wide.invoke(null, args(new Integer(1)));
        } catch (NullPointerException e) {
            System.out.println(name(e)); // expect: java.lang.NullPointerException
        }
        try {
            Item.class.getMethod(null, new Class[0]);
        } catch (NullPointerException e) {
            System.out.println(name(e)); // expect: java.lang.NullPointerException
        }
    }
}
