package jt.util;

import java.util.ArrayList;
import java.util.HashSet;
import java.util.Iterator;

/** HashSet holds each element once, iterates in its map's bucket order, and compares as a set. */
public class HashSetOps {
    public static void main(String[] args) {
        HashSet s = new HashSet();
        String[] words = {"kiwi", "apple", "fig", "apple", "date", "kiwi", "lime"};
        StringBuffer added = new StringBuffer();
        for (int n = 0; n < words.length; n++) {
            added.append(s.add(words[n]) ? 'y' : 'n');
        }
        System.out.println(added + " " + s.size() + " " + s); // expect: yyynyny 5 [date, apple, kiwi, fig, lime]
        System.out.println(s.contains("fig") + " " + s.contains("pear") + " " + s.remove("fig") + " " + s.remove("fig")); // expect: true false true false
        s.add(null);
        System.out.println(s.contains(null) + " " + s); // expect: true [date, null, apple, kiwi, lime]

        HashSet other = new HashSet();
        for (Iterator it = s.iterator(); it.hasNext();) {
            other.add(it.next());
        }
        System.out.println(s.equals(other) + " " + (s.hashCode() == other.hashCode())); // expect: true true
        other.remove(null);
        System.out.println(s.equals(other) + " " + other.hashCode()); // expect: false 102719373

        HashSet copy = (HashSet) s.clone();
        copy.add("pear");
        System.out.println(s.size() + " " + copy.size()); // expect: 5 6

        ArrayList list = new ArrayList();
        for (int n = 0; n < 20; n++) {
            list.add(new Integer(n * 37 % 50));
        }
        HashSet numbers = new HashSet(list);
        System.out.println(numbers); // expect: [0, 33, 35, 3, 37, 5, 7, 9, 42, 11, 44, 46, 48, 16, 18, 20, 22, 24, 29, 31]
        ArrayList drop = new ArrayList();
        drop.add(new Integer(24));
        drop.add(new Integer(11));
        drop.add(new Integer(99));
        System.out.println(numbers.removeAll(drop) + " " + numbers.size()); // expect: true 18
        ArrayList keep = new ArrayList();
        keep.add(new Integer(0));
        keep.add(new Integer(37));
        keep.add(new Integer(48));
        System.out.println(numbers.retainAll(keep) + " " + numbers + " " + numbers.containsAll(keep)); // expect: true [0, 37, 48] true
        Object[] array = numbers.toArray();
        System.out.println(array.length + " " + numbers.isEmpty()); // expect: 3 false
        numbers.clear();
        System.out.println(numbers + " " + numbers.isEmpty()); // expect: [] true
    }
}
