package java.util;

/**
 * The array list with the queue and deque methods: the head is index 0 and
 * the tail the last index. The throwing forms (getFirst, element, pop, ...)
 * throw NoSuchElementException on an empty list; the quiet ones return null.
 */
public class LinkedList<E> extends ArrayList<E> implements Queue<E> {
    public LinkedList() {
    }

    public LinkedList(Collection<? extends E> c) {
        super(c);
    }

    public boolean offer(E e) {
        return add(e);
    }

    public E remove() {
        return removeFirst();
    }

    public E poll() {
        return isEmpty() ? null : remove(0);
    }

    public E element() {
        return getFirst();
    }

    public E peek() {
        return isEmpty() ? null : get(0);
    }

    public void addFirst(E e) {
        add(0, e);
    }

    public void addLast(E e) {
        add(e);
    }

    public boolean offerFirst(E e) {
        add(0, e);
        return true;
    }

    public boolean offerLast(E e) {
        return add(e);
    }

    public E getFirst() {
        if (isEmpty()) {
            throw new NoSuchElementException();
        }
        return get(0);
    }

    public E getLast() {
        if (isEmpty()) {
            throw new NoSuchElementException();
        }
        return get(size() - 1);
    }

    public E removeFirst() {
        if (isEmpty()) {
            throw new NoSuchElementException();
        }
        return remove(0);
    }

    public E removeLast() {
        if (isEmpty()) {
            throw new NoSuchElementException();
        }
        return remove(size() - 1);
    }

    public E peekFirst() {
        return peek();
    }

    public E peekLast() {
        return isEmpty() ? null : get(size() - 1);
    }

    public E pollFirst() {
        return poll();
    }

    public E pollLast() {
        return isEmpty() ? null : remove(size() - 1);
    }

    public void push(E e) {
        add(0, e);
    }

    public E pop() {
        return removeFirst();
    }

    public boolean removeFirstOccurrence(Object o) {
        return remove(o);
    }

    public boolean removeLastOccurrence(Object o) {
        int i = lastIndexOf(o);
        if (i < 0) {
            return false;
        }
        remove(i);
        return true;
    }
}
