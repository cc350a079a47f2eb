package java.util;

/** A collection taken from its head: the throwing forms (add, remove, element) and the quiet ones. */
public interface Queue<E> extends Collection<E> {
    boolean offer(E e);

    E remove();

    E poll();

    E element();

    E peek();
}
