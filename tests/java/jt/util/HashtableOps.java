package jt.util;

import java.util.Enumeration;
import java.util.Hashtable;

/**
 * Hashtable keeps CLDC's bucket order: enumerations walk the buckets from the last down and
 * each chain from its most recent key; capacity 0 makes one bucket that the first put
 * rehashes to three (old * 2 + 1, chains reversed). Keys other than String and Integer are
 * found through hashCode and equals. Null keys and values throw.
 */
public class HashtableOps {
    /** A key whose hash sends every instance to one bucket. */
    static class Key {
        final int id;

        Key(int id) {
            this.id = id;
        }

        public int hashCode() {
            return 7;
        }

        public boolean equals(Object o) {
            return o instanceof Key && ((Key) o).id == id;
        }

        public String toString() {
            return "k" + id;
        }
    }

    static String keys(Hashtable t) {
        StringBuffer text = new StringBuffer();
        for (Enumeration e = t.keys(); e.hasMoreElements();) {
            text.append(e.nextElement()).append(' ');
        }
        return text.toString().trim();
    }

    static String values(Hashtable t) {
        StringBuffer text = new StringBuffer();
        for (Enumeration e = t.elements(); e.hasMoreElements();) {
            text.append(e.nextElement()).append(' ');
        }
        return text.toString().trim();
    }

    static String name(Throwable t) {
        return t.getClass().getName();
    }

    public static void main(String[] args) {
        Hashtable t = new Hashtable();
        for (int i = 0; i < 8; i++) {
            t.put(new Integer(i * 11 + i), "v" + i);
        }
        System.out.println(keys(t)); // expect: 84 72 60 48 36 24 12 0
        System.out.println(values(t)); // expect: v7 v6 v5 v4 v3 v2 v1 v0
        System.out.println(t.size() + " " + t.get(new Integer(24)) + " " + t.get(new Integer(25))); // expect: 8 v2 null
        for (int i = 8; i < 20; i++) {
            t.put(new Integer(i * 11 + i), "v" + i);
        }
        System.out.println(keys(t)); // expect: 228 180 132 84 36 216 168 120 72 24 204 156 108 60 12 192 144 96 48 0
        System.out.println(t.put(new Integer(0), "zero") + " " + t.get(new Integer(0)) + " " + t.size()); // expect: v0 zero 20
        System.out.println(t.remove(new Integer(12)) + " " + t.remove(new Integer(12)) + " " + t.size()); // expect: v1 null 19
        System.out.println(t.containsKey(new Integer(24)) + " " + t.containsKey(new Integer(12))); // expect: true false
        System.out.println(t.contains("v2") + " " + t.contains("v1")); // expect: true false

        Hashtable one = new Hashtable(0);
        one.put("a", "1");
        System.out.println(keys(one) + " " + one); // expect: a {a=1}
        one.put("b", "2");
        one.put("c", "3");
        one.put("d", "4");
        System.out.println(keys(one) + " " + one); // expect: a d c b {a=1, d=4, c=3, b=2}

        Hashtable s = new Hashtable(5);
        String[] words = {"apple", "pear", "fig", "plum", "kiwi", "lime", "date"};
        for (int i = 0; i < words.length; i++) {
            s.put(words[i], new Integer(words[i].length()));
        }
        System.out.println(s); // expect: {apple=5, date=4, plum=4, fig=3, kiwi=4, lime=4, pear=4}
        System.out.println(s.get("fig") + " " + s.get("figs") + " " + s.get(new String("kiwi"))); // expect: 3 null 4

        Hashtable k = new Hashtable();
        for (int i = 0; i < 4; i++) {
            k.put(new Key(i), "x" + i);
        }
        k.put(new Long(7), "long");
        System.out.println(k); // expect: {7=long, k3=x3, k2=x2, k1=x1, k0=x0}
        System.out.println(k.get(new Key(2)) + " " + k.get(new Key(9)) + " " + k.get(new Long(7))); // expect: x2 null long
        System.out.println(k.remove(new Key(0)) + " " + k.put(new Key(3), "y3") + " " + k); // expect: x0 x3 {7=long, k3=y3, k2=x2, k1=x1}
        k.clear();
        System.out.println(k.size() + " " + k.isEmpty() + " " + k + " [" + keys(k) + "]"); // expect: 0 true {} []

        try {
            t.put(null, "x");
        } catch (RuntimeException e) {
            System.out.println("put null key " + name(e)); // expect: put null key java.lang.NullPointerException
        }
        try {
            t.put("x", null);
        } catch (RuntimeException e) {
            System.out.println("put null value " + name(e)); // expect: put null value java.lang.NullPointerException
        }
        try {
            t.get(null);
        } catch (RuntimeException e) {
            System.out.println("get null " + name(e)); // expect: get null java.lang.NullPointerException
        }
        try {
            t.contains(null);
        } catch (RuntimeException e) {
            System.out.println("contains null " + name(e)); // expect: contains null java.lang.NullPointerException
        }
        try {
            new Hashtable(-1);
        } catch (RuntimeException e) {
            System.out.println("capacity -1 " + name(e)); // expect: capacity -1 java.lang.IllegalArgumentException
        }
        Enumeration done = one.keys();
        while (done.hasMoreElements()) {
            done.nextElement();
        }
        try {
            done.nextElement();
        } catch (RuntimeException e) {
            System.out.println("enumeration past end " + name(e)); // expect: enumeration past end java.util.NoSuchElementException
        }
    }
}
