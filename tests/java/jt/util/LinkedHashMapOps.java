package jt.util;

import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.Map;

/**
 * LinkedHashMap iterates in insertion order (a put of an existing key keeps its place), or in
 * access order when asked (get, getOrDefault and put of an existing key move it to the end),
 * and drops its eldest entry when removeEldestEntry says so.
 */
public class LinkedHashMapOps {
    static String keys(Map m) {
        StringBuffer text = new StringBuffer();
        for (Iterator it = m.keySet().iterator(); it.hasNext();) {
            text.append(it.next()).append(' ');
        }
        return text.toString().trim();
    }

    public static void main(String[] args) {
        LinkedHashMap m = new LinkedHashMap();
        String[] words = {"pear", "apple", "fig", "date", "kiwi"};
        for (int n = 0; n < words.length; n++) {
            m.put(words[n], new Integer(n));
        }
        System.out.println(m); // expect: {pear=0, apple=1, fig=2, date=3, kiwi=4}
        System.out.println(m.put("apple", "A") + " " + m.get("fig") + " " + m); // expect: 1 2 {pear=0, apple=A, fig=2, date=3, kiwi=4}
        System.out.println(m.remove("fig") + " " + m.remove("fig") + " " + m.size() + " " + m); // expect: 2 null 4 {pear=0, apple=A, date=3, kiwi=4}
        m.put("fig", "back");
        m.put(null, "null key");
        System.out.println(keys(m) + " " + m.containsValue("back") + " " + m.containsKey(null) + " " + m.get(null)); // expect: pear apple date kiwi fig null true true null key
        StringBuffer values = new StringBuffer();
        for (Iterator it = m.values().iterator(); it.hasNext();) {
            values.append(it.next()).append(',');
        }
        System.out.println(values); // expect: 0,A,3,4,back,null key,
        for (Iterator it = m.entrySet().iterator(); it.hasNext();) {
            Map.Entry e = (Map.Entry) it.next();
            if ("date".equals(e.getKey())) {
                it.remove();
            } else {
                e.setValue(String.valueOf(e.getKey()).toUpperCase());
            }
        }
        System.out.println(m); // expect: {pear=PEAR, apple=APPLE, kiwi=KIWI, fig=FIG, null=NULL}
        System.out.println(m.keySet().remove("pear") + " " + m.keySet().remove("pear") + " " + m); // expect: true false {apple=APPLE, kiwi=KIWI, fig=FIG, null=NULL}

        LinkedHashMap access = new LinkedHashMap(16, 0.75f, true);
        for (int n = 0; n < words.length; n++) {
            access.put(words[n], new Integer(n));
        }
        access.get("pear");
        access.put("fig", "F");
        access.getOrDefault("apple", "none");
        access.getOrDefault("missing", "none");
        access.containsKey("date");
        System.out.println(keys(access)); // expect: date kiwi pear fig apple

        LinkedHashMap copy = (LinkedHashMap) access.clone();
        copy.get("date");
        System.out.println(keys(copy) + " | " + keys(access)); // expect: kiwi pear fig apple date | date kiwi pear fig apple
        LinkedHashMap fromMap = new LinkedHashMap(access);
        System.out.println(fromMap.equals(access) + " " + fromMap); // expect: true {date=3, kiwi=4, pear=0, fig=F, apple=1}

        LinkedHashMap lru = new LinkedHashMap(4, 0.75f, true) {
            protected boolean removeEldestEntry(Map.Entry eldest) {
                return size() > 3;
            }
        };
        lru.put("a", "1");
        lru.put("b", "2");
        lru.put("c", "3");
        lru.get("a");
        lru.put("d", "4");
        System.out.println(lru); // expect: {c=3, a=1, d=4}
        lru.put("c", "33");
        lru.put("e", "5");
        System.out.println(lru); // expect: {d=4, c=33, e=5}
        lru.clear();
        System.out.println(lru + " " + lru.isEmpty()); // expect: {} true
    }
}
