package java.util;

/**
 * A growable array list: elementData holds the elements in 0..size-1 and
 * null beyond. Capacity starts at 10 and grows to the larger of the needed
 * size and capacity * 2 + 1. Unsynchronized. subList returns a copy, not a
 * view. LinkedList extends this class with its queue and deque methods.
 */
public class ArrayList<E> implements List<E> {
    Object[] elementData;
    int size;

    public ArrayList() {
        this(10);
    }

    public ArrayList(int initialCapacity) {
        if (initialCapacity < 0) {
            throw new IllegalArgumentException("Illegal Capacity: " + initialCapacity);
        }
        elementData = new Object[initialCapacity];
    }

    public ArrayList(Collection<? extends E> c) {
        Object[] items = c.toArray();
        elementData = new Object[items.length];
        System.arraycopy(items, 0, elementData, 0, items.length);
        size = items.length;
    }

    public void trimToSize() {
        if (size < elementData.length) {
            Object[] trimmed = new Object[size];
            System.arraycopy(elementData, 0, trimmed, 0, size);
            elementData = trimmed;
        }
    }

    public void ensureCapacity(int minCapacity) {
        if (minCapacity > elementData.length) {
            int grown = elementData.length * 2 + 1;
            Object[] larger = new Object[grown > minCapacity ? grown : minCapacity];
            System.arraycopy(elementData, 0, larger, 0, size);
            elementData = larger;
        }
    }

    private void checkIndex(int index, int limit) {
        if (index < 0 || index >= limit) {
            throw new IndexOutOfBoundsException("Index: " + index + ", Size: " + size);
        }
    }

    public int size() {
        return size;
    }

    public boolean isEmpty() {
        return size == 0;
    }

    public boolean contains(Object o) {
        return indexOf(o) >= 0;
    }

    public int indexOf(Object o) {
        for (int i = 0; i < size; i++) {
            if (o == null ? elementData[i] == null : o.equals(elementData[i])) {
                return i;
            }
        }
        return -1;
    }

    public int lastIndexOf(Object o) {
        for (int i = size - 1; i >= 0; i--) {
            if (o == null ? elementData[i] == null : o.equals(elementData[i])) {
                return i;
            }
        }
        return -1;
    }

    /** A shallow copy of the same class (ArrayList or LinkedList); the list is not Cloneable. */
    public Object clone() {
        ArrayList<E> copy = this instanceof LinkedList ? new LinkedList<E>() : new ArrayList<E>(size);
        copy.ensureCapacity(size);
        System.arraycopy(elementData, 0, copy.elementData, 0, size);
        copy.size = size;
        return copy;
    }

    public Object[] toArray() {
        Object[] copy = new Object[size];
        System.arraycopy(elementData, 0, copy, 0, size);
        return copy;
    }

    public <T> T[] toArray(T[] a) {
        T[] result = a.length >= size ? a
                : (T[]) java.lang.reflect.Array.newInstance(a.getClass().getComponentType(), size);
        System.arraycopy(elementData, 0, result, 0, size);
        if (result.length > size) {
            result[size] = null;
        }
        return result;
    }

    public E get(int index) {
        checkIndex(index, size);
        return (E) elementData[index];
    }

    public E set(int index, E element) {
        checkIndex(index, size);
        E old = (E) elementData[index];
        elementData[index] = element;
        return old;
    }

    public boolean add(E e) {
        ensureCapacity(size + 1);
        elementData[size++] = e;
        return true;
    }

    public void add(int index, E element) {
        checkIndex(index, size + 1);
        ensureCapacity(size + 1);
        System.arraycopy(elementData, index, elementData, index + 1, size - index);
        elementData[index] = element;
        size++;
    }

    public E remove(int index) {
        checkIndex(index, size);
        E old = (E) elementData[index];
        System.arraycopy(elementData, index + 1, elementData, index, size - index - 1);
        elementData[--size] = null;
        return old;
    }

    public boolean remove(Object o) {
        int i = indexOf(o);
        if (i < 0) {
            return false;
        }
        remove(i);
        return true;
    }

    public void clear() {
        for (int i = 0; i < size; i++) {
            elementData[i] = null;
        }
        size = 0;
    }

    public boolean addAll(Collection<? extends E> c) {
        return addAll(size, c);
    }

    public boolean addAll(int index, Collection<? extends E> c) {
        checkIndex(index, size + 1);
        Object[] items = c.toArray();
        int n = items.length;
        ensureCapacity(size + n);
        System.arraycopy(elementData, index, elementData, index + n, size - index);
        System.arraycopy(items, 0, elementData, index, n);
        size += n;
        return n != 0;
    }

    /** Removes fromIndex (inclusive) to toIndex (exclusive). */
    protected void removeRange(int fromIndex, int toIndex) {
        if (fromIndex < 0 || toIndex > size || fromIndex > toIndex) {
            throw new IndexOutOfBoundsException("Index: " + fromIndex + ", Size: " + size);
        }
        System.arraycopy(elementData, toIndex, elementData, fromIndex, size - toIndex);
        int newSize = size - (toIndex - fromIndex);
        for (int i = newSize; i < size; i++) {
            elementData[i] = null;
        }
        size = newSize;
    }

    public boolean removeAll(Collection<?> c) {
        return filter(c, false);
    }

    public boolean retainAll(Collection<?> c) {
        return filter(c, true);
    }

    /** Keeps the elements whose presence in c equals keep, in order. */
    private boolean filter(Collection<?> c, boolean keep) {
        if (c == null) {
            throw new NullPointerException();
        }
        int kept = 0;
        for (int i = 0; i < size; i++) {
            Object e = elementData[i];
            if (c.contains(e) == keep) {
                elementData[kept++] = e;
            }
        }
        boolean changed = kept != size;
        for (int i = kept; i < size; i++) {
            elementData[i] = null;
        }
        size = kept;
        return changed;
    }

    public boolean containsAll(Collection<?> c) {
        for (Iterator<?> it = c.iterator(); it.hasNext();) {
            if (!contains(it.next())) {
                return false;
            }
        }
        return true;
    }

    /** A new list holding a copy of fromIndex..toIndex-1. */
    public List<E> subList(int fromIndex, int toIndex) {
        if (fromIndex < 0 || toIndex > size || fromIndex > toIndex) {
            throw new IndexOutOfBoundsException("fromIndex: " + fromIndex + ", toIndex: " + toIndex
                    + ", Size: " + size);
        }
        ArrayList<E> part = new ArrayList<E>(toIndex - fromIndex);
        System.arraycopy(elementData, fromIndex, part.elementData, 0, toIndex - fromIndex);
        part.size = toIndex - fromIndex;
        return part;
    }

    public Iterator<E> iterator() {
        return new Iterator<E>() {
            int cursor;
            int last = -1;

            public boolean hasNext() {
                return cursor < size;
            }

            public E next() {
                if (cursor >= size) {
                    throw new NoSuchElementException();
                }
                last = cursor;
                return (E) elementData[cursor++];
            }

            public void remove() {
                if (last < 0) {
                    throw new IllegalStateException();
                }
                ArrayList.this.remove(last);
                cursor = last;
                last = -1;
            }
        };
    }

    public boolean equals(Object o) {
        if (o == this) {
            return true;
        }
        if (!(o instanceof List)) {
            return false;
        }
        Iterator<?> other = ((List<?>) o).iterator();
        for (int i = 0; i < size; i++) {
            if (!other.hasNext()) {
                return false;
            }
            Object a = elementData[i];
            Object b = other.next();
            if (!(a == null ? b == null : a.equals(b))) {
                return false;
            }
        }
        return !other.hasNext();
    }

    public int hashCode() {
        int h = 1;
        for (int i = 0; i < size; i++) {
            Object e = elementData[i];
            h = 31 * h + (e == null ? 0 : e.hashCode());
        }
        return h;
    }

    public String toString() {
        if (size == 0) {
            return "[]";
        }
        StringBuilder text = new StringBuilder("[");
        for (int i = 0; i < size; i++) {
            if (i > 0) {
                text.append(", ");
            }
            Object e = elementData[i];
            text.append(e == this ? "(this Collection)" : String.valueOf(e));
        }
        return text.append(']').toString();
    }
}
