package java.util;

/** Walks a Vector as it is at each call, by index. */
final class VectorEnumeration<E> implements Enumeration<E> {
    private final Vector<E> v;
    private int i;

    VectorEnumeration(Vector<E> v) {
        this.v = v;
    }

    public boolean hasMoreElements() {
        return i < v.elementCount;
    }

    public E nextElement() {
        synchronized (v) {
            if (i < v.elementCount) {
                return (E) v.elementData[i++];
            }
        }
        throw new NoSuchElementException("VectorEnumeration");
    }
}
