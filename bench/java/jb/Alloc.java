package jb;

// Short-lived objects and arrays, enough to make the collector run.
public class Alloc {
    static class Node { Node next; int value; Node(Node n, int v) { next = n; value = v; } }

    public static void main(String[] args) {
        long sum = 0;
        for (int round = 0; round < 2000; round++) {
            Node head = null;
            for (int i = 0; i < 5000; i++) head = new Node(head, i);
            int[] scratch = new int[64];
            for (Node n = head; n != null; n = n.next) sum += n.value + scratch[n.value & 63];
        }
        System.out.println(sum);
    }
}
