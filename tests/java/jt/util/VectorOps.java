package jt.util;

import java.util.Enumeration;
import java.util.Iterator;
import java.util.Vector;

/**
 * Vector grows by doubling or by its increment (at least to the needed size), keeps its
 * elements in order through inserts and removals, reports bad indexes with the Java SE
 * exception classes, and its enumerations, iterators, clones and text behave as in CLDC.
 */
public class VectorOps {
    static String name(Throwable t) {
        return t.getClass().getName();
    }

    static void fill(Vector v, int n) {
        for (int i = 0; i < n; i++) {
            v.addElement(new Integer(i));
        }
    }

    public static void main(String[] args) {
        Vector v = new Vector();
        fill(v, 10);
        System.out.println(v.capacity() + " " + v.size()); // expect: 10 10
        v.addElement("ten");
        System.out.println(v.capacity() + " " + v.size()); // expect: 20 11
        Vector inc = new Vector(10, 3);
        fill(inc, 11);
        System.out.println(inc.capacity()); // expect: 13
        Vector empty = new Vector(0);
        empty.addElement("x");
        System.out.println(empty.capacity()); // expect: 1
        Vector big = new Vector();
        big.ensureCapacity(15);
        System.out.println(big.capacity()); // expect: 20
        big.ensureCapacity(45);
        System.out.println(big.capacity()); // expect: 45
        big.setSize(3);
        System.out.println(big + " " + big.size()); // expect: [null, null, null] 3
        big.trimToSize();
        System.out.println(big.capacity()); // expect: 3

        Vector w = new Vector();
        w.addElement("a");
        w.addElement("b");
        w.insertElementAt("c", 0);
        w.insertElementAt("d", 3);
        w.add(1, "e");
        System.out.println(w); // expect: [c, e, a, b, d]
        w.setElementAt("f", 4);
        w.removeElementAt(0);
        System.out.println(w + " " + w.firstElement() + " " + w.lastElement()); // expect: [e, a, b, f] e f
        System.out.println(w.elementAt(1) + " " + w.get(2) + " " + w.set(2, "g") + " " + w); // expect: a b b [e, a, g, f]
        w.addElement("e");
        w.addElement(null);
        System.out.println(w.indexOf("e") + " " + w.lastIndexOf("e") + " " + w.indexOf("e", 1)); // expect: 0 4 4
        System.out.println(w.indexOf(null) + " " + w.contains("g") + " " + w.contains("z")); // expect: 5 true false
        System.out.println(w.lastIndexOf("e", 3) + " " + w.lastIndexOf("a")); // expect: 0 1
        System.out.println(w.removeElement("e") + " " + w.removeElement("z") + " " + w); // expect: true false [a, g, f, e, null]
        System.out.println(w.remove(0) + " " + w.remove("g") + " " + w); // expect: a true [f, e, null]
        Object[] copy = new Object[w.size()];
        w.copyInto(copy);
        System.out.println(copy.length + " " + copy[0] + " " + w.toArray().length); // expect: 3 f 3

        Vector c = (Vector) w.clone();
        c.addElement("clone only");
        System.out.println(w.size() + " " + c.size() + " " + c); // expect: 3 4 [f, e, null, clone only]
        w.removeAllElements();
        System.out.println(w.isEmpty() + " " + w + " " + c.isEmpty()); // expect: true [] false

        int[] bad = {-1, 3};
        Vector three = new Vector();
        fill(three, 3);
        for (int i = 0; i < bad.length; i++) {
            int at = bad[i];
            try {
                three.elementAt(at);
            } catch (RuntimeException e) {
                System.out.println("elementAt " + at + " " + name(e));
            }
            try {
                three.get(at);
            } catch (RuntimeException e) {
                System.out.println("get " + at + " " + name(e));
            }
            try {
                three.removeElementAt(at);
            } catch (RuntimeException e) {
                System.out.println("removeElementAt " + at + " " + name(e));
            }
        }
        // expect: elementAt -1 java.lang.ArrayIndexOutOfBoundsException
        // expect: get -1 java.lang.ArrayIndexOutOfBoundsException
        // expect: removeElementAt -1 java.lang.ArrayIndexOutOfBoundsException
        // expect: elementAt 3 java.lang.ArrayIndexOutOfBoundsException
        // expect: get 3 java.lang.ArrayIndexOutOfBoundsException
        // expect: removeElementAt 3 java.lang.ArrayIndexOutOfBoundsException
        try {
            three.setElementAt("x", 3);
        } catch (RuntimeException e) {
            System.out.println("setElementAt " + name(e)); // expect: setElementAt java.lang.ArrayIndexOutOfBoundsException
        }
        try {
            three.insertElementAt("x", 4);
        } catch (RuntimeException e) {
            System.out.println("insertElementAt " + name(e)); // expect: insertElementAt java.lang.ArrayIndexOutOfBoundsException
        }
        try {
            three.lastIndexOf("x", 3);
        } catch (RuntimeException e) {
            System.out.println("lastIndexOf " + name(e)); // expect: lastIndexOf java.lang.IndexOutOfBoundsException
        }
        try {
            new Vector().firstElement();
        } catch (RuntimeException e) {
            System.out.println("firstElement " + name(e)); // expect: firstElement java.util.NoSuchElementException
        }
        try {
            new Vector().lastElement();
        } catch (RuntimeException e) {
            System.out.println("lastElement " + name(e)); // expect: lastElement java.util.NoSuchElementException
        }
        try {
            new Vector(-1);
        } catch (RuntimeException e) {
            System.out.println("capacity -1 " + name(e)); // expect: capacity -1 java.lang.IllegalArgumentException
        }

        StringBuffer seen = new StringBuffer();
        Enumeration en = three.elements();
        while (en.hasMoreElements()) {
            seen.append(en.nextElement());
        }
        try {
            en.nextElement();
        } catch (RuntimeException e) {
            seen.append(" ").append(name(e));
        }
        System.out.println(seen); // expect: 012 java.util.NoSuchElementException
        Iterator it = three.iterator();
        while (it.hasNext()) {
            if (((Integer) it.next()).intValue() == 1) {
                it.remove();
            }
        }
        System.out.println(three); // expect: [0, 2]
        try {
            it.next();
        } catch (RuntimeException e) {
            System.out.println("iterator past end " + name(e)); // expect: iterator past end java.util.NoSuchElementException
        }
        try {
            three.iterator().remove();
        } catch (RuntimeException e) {
            System.out.println("remove before next " + name(e)); // expect: remove before next java.lang.IllegalStateException
        }
    }
}
