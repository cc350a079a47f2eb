package jt.util;

import java.util.ArrayList;
import java.util.Iterator;
import java.util.LinkedList;
import java.util.List;

/**
 * ArrayList keeps its elements in order through adds, inserts and removals, compares and
 * hashes as a List, prints itself as "(this Collection)", filters with removeAll and
 * retainAll, copies with subList, toArray and clone, and throws IndexOutOfBoundsException
 * for a bad index.
 */
public class ArrayListOps {
    static String name(Throwable t) {
        return t.getClass().getName();
    }

    static ArrayList of(String text) {
        ArrayList list = new ArrayList();
        for (int i = 0; i < text.length(); i++) {
            list.add(String.valueOf(text.charAt(i)));
        }
        return list;
    }

    public static void main(String[] args) {
        ArrayList a = new ArrayList();
        System.out.println(a + " " + a.isEmpty() + " " + a.size()); // expect: [] true 0
        for (int i = 0; i < 25; i++) {
            a.add(new Integer(i));
        }
        System.out.println(a.size() + " " + a.get(0) + " " + a.get(24)); // expect: 25 0 24
        a.add(0, "first");
        a.add(a.size(), "last");
        a.add(3, "third");
        System.out.println(a.get(0) + " " + a.get(3) + " " + a.get(4) + " " + a.get(27) + " " + a.size()); // expect: first third 2 last 28
        System.out.println(a.remove(0) + " " + a.remove("third") + " " + a.remove("none") + " " + a.size()); // expect: first true false 26
        System.out.println(a.remove(new Integer(5)) + " " + a.indexOf(new Integer(6)) + " " + a.set(0, "zero")); // expect: true 5 0

        ArrayList b = of("abcab");
        b.add(null);
        System.out.println(b + " " + b.indexOf("b") + " " + b.lastIndexOf("b") + " " + b.indexOf(null)); // expect: [a, b, c, a, b, null] 1 4 5
        System.out.println(b.contains("c") + " " + b.contains("d") + " " + b.lastIndexOf("z")); // expect: true false -1
        b.addAll(1, of("xy"));
        b.addAll(of("z"));
        System.out.println(b); // expect: [a, x, y, b, c, a, b, null, z]
        System.out.println(b.removeAll(of("ab")) + " " + b); // expect: true [x, y, c, null, z]
        System.out.println(b.retainAll(of("xyz")) + " " + b + " " + b.retainAll(of("xyz"))); // expect: true [x, y, z] false
        System.out.println(b.containsAll(of("zx")) + " " + b.containsAll(of("za"))); // expect: true false

        ArrayList c = of("hello");
        List part = c.subList(1, 4);
        System.out.println(part + " " + part.size() + " " + c.subList(2, 2)); // expect: [e, l, l] 3 []
        Object[] all = c.toArray();
        String[] small = (String[]) c.toArray(new String[0]);
        String[] large = (String[]) c.toArray(new String[7]);
        System.out.println(all.length + " " + small.length + " " + small[4] + " " + large[4] + " " + large[5]); // expect: 5 5 o o null
        ArrayList d = (ArrayList) c.clone();
        d.add("!");
        System.out.println(c + " " + d); // expect: [h, e, l, l, o] [h, e, l, l, o, !]

        // Through the interface: our LinkedList inherits these from ArrayList, Java SE's does not.
        List linked = new LinkedList();
        linked.add("h");
        linked.add("e");
        linked.add("l");
        linked.add("l");
        linked.add("o");
        System.out.println(c.equals(linked) + " " + c.equals(d) + " " + c.equals(of("hello"))); // expect: true false true
        System.out.println(c.hashCode() + " " + (c.hashCode() == linked.hashCode()) + " " + new ArrayList().hashCode()); // expect: 127791473 true 1

        ArrayList self = new ArrayList();
        self.add("me");
        self.add(self);
        System.out.println(self); // expect: [me, (this Collection)]

        Iterator it = c.iterator();
        StringBuffer kept = new StringBuffer();
        while (it.hasNext()) {
            String s = (String) it.next();
            if (s.equals("l")) {
                it.remove();
            } else {
                kept.append(s);
            }
        }
        System.out.println(kept + " " + c); // expect: heo [h, e, o]
        try {
            it.next();
        } catch (RuntimeException e) {
            System.out.println("next past end " + name(e)); // expect: next past end java.util.NoSuchElementException
        }
        try {
            it.remove();
            it.remove();
        } catch (RuntimeException e) {
            System.out.println("remove twice " + name(e)); // expect: remove twice java.lang.IllegalStateException
        }
        ArrayList copy = new ArrayList(c);
        c.clear();
        System.out.println(c + " " + copy); // expect: [] [h, e]

        ArrayList two = of("ab");
        int[] bad = {-1, 2};
        for (int i = 0; i < bad.length; i++) {
            int at = bad[i];
            try {
                two.get(at);
            } catch (RuntimeException e) {
                System.out.println("get " + at + " " + name(e));
            }
            try {
                two.set(at, "x");
            } catch (RuntimeException e) {
                System.out.println("set " + at + " " + name(e));
            }
            try {
                two.remove(at);
            } catch (RuntimeException e) {
                System.out.println("remove " + at + " " + name(e));
            }
        }
        // expect: get -1 java.lang.IndexOutOfBoundsException
        // expect: set -1 java.lang.IndexOutOfBoundsException
        // expect: remove -1 java.lang.IndexOutOfBoundsException
        // expect: get 2 java.lang.IndexOutOfBoundsException
        // expect: set 2 java.lang.IndexOutOfBoundsException
        // expect: remove 2 java.lang.IndexOutOfBoundsException
        try {
            two.add(3, "x");
        } catch (RuntimeException e) {
            System.out.println("add 3 " + name(e)); // expect: add 3 java.lang.IndexOutOfBoundsException
        }
        try {
            two.subList(-1, 1);
        } catch (RuntimeException e) {
            System.out.println("subList -1 " + name(e)); // expect: subList -1 java.lang.IndexOutOfBoundsException
        }
        try {
            two.subList(0, 3);
        } catch (RuntimeException e) {
            System.out.println("subList to 3 " + name(e)); // expect: subList to 3 java.lang.IndexOutOfBoundsException
        }
        try {
            new ArrayList(-1);
        } catch (RuntimeException e) {
            System.out.println("capacity -1 " + name(e)); // expect: capacity -1 java.lang.IllegalArgumentException
        }
        System.out.println(two); // expect: [a, b]
    }
}
