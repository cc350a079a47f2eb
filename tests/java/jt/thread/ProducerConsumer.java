package jt.thread;

import java.util.Vector;

/** A bounded queue guarded by wait / notifyAll hands every item over once, in order. */
public class ProducerConsumer {
    static final int CAPACITY = 2;
    static final Vector queue = new Vector();

    static void put(Object item) throws InterruptedException {
        synchronized (queue) {
            while (queue.size() == CAPACITY) {
                queue.wait();
            }
            queue.addElement(item);
            queue.notifyAll();
        }
    }

    static Object take() throws InterruptedException {
        synchronized (queue) {
            while (queue.isEmpty()) {
                queue.wait();
            }
            Object item = queue.elementAt(0);
            queue.removeElementAt(0);
            queue.notifyAll();
            return item;
        }
    }

    public static void main(String[] args) throws InterruptedException {
        final int[] total = new int[1];
        Thread consumer = new Thread(new Runnable() {
            public void run() {
                try {
                    for (int i = 0; i < 6; i++) {
                        Integer item = (Integer) take();
                        total[0] += item.intValue();
                        System.out.println("got " + item);
                    }
                } catch (InterruptedException e) {
                    System.out.println("interrupted");
                }
            }
        });
        Thread producer = new Thread(new Runnable() {
            public void run() {
                try {
                    for (int i = 1; i <= 6; i++) {
                        put(Integer.valueOf(i * i));
                    }
                } catch (InterruptedException e) {
                    System.out.println("interrupted");
                }
            }
        });
        consumer.start();
        producer.start();
        producer.join();
        consumer.join();
        System.out.println("total " + total[0] + ", left " + queue.size());
        // expect: got 1
        // expect: got 4
        // expect: got 9
        // expect: got 16
        // expect: got 25
        // expect: got 36
        // expect: total 91, left 0
    }
}
