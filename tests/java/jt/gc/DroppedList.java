package jt.gc;

/**
 * A list built until memory runs out, then dropped: what the list held is free again, although
 * the local that held its last node keeps that node until the method ends (the 45.3 build
 * leaves it in its slot, the exception in the handler taking no slot), while a local that only
 * the handler reads stays alive. Three chunks are more than the machine's heap holds; a host
 * JVM with more room takes all three and drops them too.
 */
public class DroppedList {
    static final int CHUNK = 192 << 20;

    static class Node {
        Node next;
        byte[] data;
    }

    public static void main(String[] args) {
        // Read only by the handler: it must outlive the collections in the loop.
        Node mark = new Node();
        mark.data = new byte[] {7};
        Node head = null;
        int count = 0;
        try {
            while (count < 3) {
                Node n = new Node();
                n.next = head;
                n.data = new byte[CHUNK];
                head = n;
                count++;
            }
        } catch (OutOfMemoryError e) {
            head = null;
            count += mark.data[0] - 7;
        }
        head = null;
        byte[] again = new byte[CHUNK];
        again[CHUNK - 1] = 1;
        System.out.println("kept at least two: " + (count >= 2)); // expect: kept at least two: true
        System.out.println("again " + again.length + " " + again[CHUNK - 1]); // expect: again 201326592 1
    }
}
