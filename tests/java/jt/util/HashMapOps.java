package jt.util;

import java.util.Collection;
import java.util.HashMap;
import java.util.Iterator;
import java.util.Map;
import java.util.Set;

/**
 * HashMap iterates in the Java SE 8 bucket order (power-of-two tables, h ^ h >>> 16, chains
 * kept in order when a doubling splits them), holds a null key and null values, and its key,
 * value and entry views read and remove through to the map.
 */
public class HashMapOps {
    static String name(Throwable t) {
        return t.getClass().getName();
    }

    static Integer i(int v) {
        return new Integer(v);
    }

    static String keys(Map m) {
        StringBuffer text = new StringBuffer();
        for (Iterator it = m.keySet().iterator(); it.hasNext();) {
            text.append(it.next()).append(' ');
        }
        return text.toString().trim();
    }

    public static void main(String[] args) {
        HashMap m = new HashMap(2);
        int[] ks = {48, 16, 0, 5, 32, 21, 64, 3};
        for (int n = 0; n < ks.length; n++) {
            m.put(i(ks[n]), "v" + ks[n]);
        }
        System.out.println(m); // expect: {48=v48, 16=v16, 0=v0, 32=v32, 64=v64, 3=v3, 5=v5, 21=v21}
        for (int n = 0; n < 40; n += 3) {
            m.put(i(n * 7), "w" + n);
        }
        System.out.println(keys(m)); // expect: 0 32 64 3 5 231 168 105 42 48 16 273 210 147 84 21 252 189 126 63
        System.out.println(m.size() + " " + m.get(i(21)) + " " + m.get(i(22)) + " " + m.containsKey(i(64))); // expect: 20 w3 null true

        HashMap s = new HashMap();
        String[] words = {"apple", "pear", "fig", "plum", "kiwi", "lime", "date", "Aa", "BB"};
        for (int n = 0; n < words.length; n++) {
            s.put(words[n], i(words[n].length()));
        }
        System.out.println(s); // expect: {plum=4, date=4, Aa=2, BB=2, apple=5, pear=4, kiwi=4, fig=3, lime=4}
        System.out.println(s.put("fig", "F") + " " + s.get("fig") + " " + s.remove("pear") + " " + s.remove("pear")); // expect: 3 F 4 null
        s.put(null, "nothing");
        s.put("none", null);
        System.out.println(s.get(null) + " " + s.containsKey(null) + " " + s.get("none") + " " + s.containsKey("none")); // expect: nothing true null true
        System.out.println(s.containsValue(null) + " " + s.containsValue("F") + " " + s.containsValue("G")); // expect: true true false
        System.out.println(s.getOrDefault("none", "d") + " " + s.getOrDefault("zzz", "d")); // expect: null d
        System.out.println(s.putIfAbsent("none", "filled") + " " + s.putIfAbsent("none", "again") + " " + s.putIfAbsent("new", "n")); // expect: null filled null
        System.out.println(s.remove("new", "x") + " " + s.remove("new", "n") + " " + s.containsKey("new")); // expect: false true false
        System.out.println(s.replace("kiwi", i(4), "K") + " " + s.replace("kiwi", i(4), "L") + " " + s.replace("plum", "P") + " " + s.replace("nope", "N")); // expect: true false 4 null
        System.out.println(s); // expect: {plum=P, date=4, Aa=2, BB=2, null=nothing, apple=5, kiwi=K, fig=F, lime=4, none=filled}

        Set keySet = s.keySet();
        Collection values = s.values();
        Set entries = s.entrySet();
        System.out.println(keySet.size() + " " + values.size() + " " + entries.size()); // expect: 10 10 10
        System.out.println(keySet.contains("date") + " " + values.contains("P") + " " + keySet.remove("date") + " " + s.containsKey("date")); // expect: true true true false
        for (Iterator it = entries.iterator(); it.hasNext();) {
            Map.Entry e = (Map.Entry) it.next();
            if (e.getKey() == null) {
                it.remove();
            } else if ("apple".equals(e.getKey())) {
                e.setValue("A");
            }
        }
        for (Iterator it = values.iterator(); it.hasNext();) {
            if ("P".equals(it.next())) {
                it.remove();
            }
        }
        System.out.println(s + " " + s.size()); // expect: {Aa=2, BB=2, apple=A, kiwi=K, fig=F, lime=4, none=filled} 7

        HashMap copy = (HashMap) s.clone();
        copy.put("extra", "e");
        HashMap same = new HashMap(s);
        System.out.println(s.equals(same) + " " + same.equals(s) + " " + s.equals(copy) + " " + (s.hashCode() == same.hashCode())); // expect: true true false true
        HashMap more = new HashMap();
        more.putAll(copy);
        System.out.println(more.size() + " " + more.get("extra") + " " + more.equals(copy)); // expect: 8 e true

        HashMap self = new HashMap();
        self.put("me", self);
        System.out.println(self); // expect: {me=(this Map)}
        self.clear();
        System.out.println(self + " " + self.isEmpty() + " [" + keys(self) + "]"); // expect: {} true []

        HashMap pairs = new HashMap();
        pairs.put("k", "v");
        Map.Entry only = (Map.Entry) pairs.entrySet().iterator().next();
        System.out.println(only + " " + only.hashCode() + " " + pairs.hashCode()); // expect: k=v 29 29

        try {
            new HashMap(-1);
        } catch (RuntimeException e) {
            System.out.println("capacity -1 " + name(e)); // expect: capacity -1 java.lang.IllegalArgumentException
        }
        try {
            new HashMap(4, 0.0f);
        } catch (RuntimeException e) {
            System.out.println("load factor 0 " + name(e)); // expect: load factor 0 java.lang.IllegalArgumentException
        }
        try {
            new HashMap(4, Float.NaN);
        } catch (RuntimeException e) {
            System.out.println("load factor NaN " + name(e)); // expect: load factor NaN java.lang.IllegalArgumentException
        }
        try {
            pairs.keySet().iterator().remove();
        } catch (RuntimeException e) {
            System.out.println("remove before next " + name(e)); // expect: remove before next java.lang.IllegalStateException
        }
        try {
            Iterator it = pairs.values().iterator();
            it.next();
            it.next();
        } catch (RuntimeException e) {
            System.out.println("next past end " + name(e)); // expect: next past end java.util.NoSuchElementException
        }
    }
}
