package jt.util;

import java.util.LinkedList;
import java.util.List;
import java.util.Queue;

/**
 * LinkedList works as a queue and a deque at both ends; the throwing forms throw
 * NoSuchElementException on an empty list and the quiet forms return null.
 */
public class LinkedListOps {
    public static void main(String[] args) {
        LinkedList d = new LinkedList();
        // The members our LinkedList inherits from ArrayList (Java SE's does not) go through List.
        List list = d;
        d.addFirst("b");
        d.addFirst("a");
        d.addLast("c");
        d.offerFirst("0");
        d.offerLast("d");
        d.push("top");
        System.out.println(d + " " + d.getFirst() + " " + d.getLast() + " " + list.size()); // expect: [top, 0, a, b, c, d] top d 6
        System.out.println(d.peekFirst() + " " + d.peekLast() + " " + d.peek() + " " + d.element()); // expect: top d top top
        System.out.println(d.pop() + " " + d.removeFirst() + " " + d.removeLast() + " " + d); // expect: top 0 d [a, b, c]
        System.out.println(d.pollFirst() + " " + d.pollLast() + " " + d.poll() + " " + d); // expect: a c b []
        list.add("x");
        list.add("y");
        list.add("x");
        System.out.println(d.removeLastOccurrence("x") + " " + d + " " + d.removeFirstOccurrence("x") + " " + d); // expect: true [x, y] true [y]
        System.out.println(d.remove() + " " + list.isEmpty() + " " + d); // expect: y true []

        Queue q = new LinkedList();
        for (int i = 1; i <= 3; i++) {
            q.offer(new Integer(i));
        }
        q.add(new Integer(4));
        StringBuffer order = new StringBuffer();
        while (q.peek() != null) {
            order.append(q.poll());
        }
        System.out.println(order + " " + q.poll() + " " + q.peek()); // expect: 1234 null null

        LinkedList empty = new LinkedList();
        System.out.println(empty.peekFirst() + " " + empty.peekLast() + " " + empty.pollFirst() + " " + empty.pollLast()); // expect: null null null null
        String[] names = {"getFirst", "getLast", "removeFirst", "removeLast", "element", "remove", "pop"};
        for (int i = 0; i < names.length; i++) {
            try {
                switch (i) {
                    case 0: empty.getFirst(); break;
                    case 1: empty.getLast(); break;
                    case 2: empty.removeFirst(); break;
                    case 3: empty.removeLast(); break;
                    case 4: empty.element(); break;
                    case 5: empty.remove(); break;
                    default: empty.pop(); break;
                }
                System.out.println(names[i] + " returned");
            } catch (RuntimeException e) {
                System.out.println(names[i] + " " + e.getClass().getName());
            }
        }
        // expect: getFirst java.util.NoSuchElementException
        // expect: getLast java.util.NoSuchElementException
        // expect: removeFirst java.util.NoSuchElementException
        // expect: removeLast java.util.NoSuchElementException
        // expect: element java.util.NoSuchElementException
        // expect: remove java.util.NoSuchElementException
        // expect: pop java.util.NoSuchElementException
        LinkedList copy = new LinkedList(q);
        copy.addFirst("new");
        copy.offerLast("end");
        System.out.println(copy + " " + q + " " + copy.getClass().getName()); // expect: [new, end] [] java.util.LinkedList
    }
}
