package jt.util;

import java.util.Hashtable;
import java.util.Vector;

/**
 * A Hashtable and a Vector used from two threads in turn: every lookup, also through the
 * hashCode/equals path for keys other than String and Integer, gives the monitors back, so
 * the other thread is never locked out.
 */
public class HashtableThreads {
    public static void main(String[] args) throws InterruptedException {
        final Hashtable table = new Hashtable(0);
        final Vector vector = new Vector();
        for (int i = 0; i < 50; i++) {
            table.put(new Long(i), "m" + i);
            table.get(new Long(i / 2));
            vector.addElement(new Long(i));
            vector.elementAt(i / 2);
        }
        Thread other = new Thread(new Runnable() {
            public void run() {
                for (int i = 50; i < 100; i++) {
                    table.put(new Long(i), "o" + i);
                    table.containsKey(new Long(i - 50));
                    vector.addElement(table.get(new Long(i)));
                }
            }
        });
        other.start();
        other.join();
        synchronized (table) {
            System.out.println(table.size() + " " + table.get(new Long(7)) + " " + table.get(new Long(77))); // expect: 100 m7 o77
        }
        synchronized (vector) {
            System.out.println(vector.size() + " " + vector.elementAt(99)); // expect: 100 o99
        }
    }
}
