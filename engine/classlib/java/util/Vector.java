package java.util;

/**
 * The CLDC growable array. The machine reads elementData and elementCount
 * directly (elementAt is native); the slots from elementCount on are null.
 * Methods that only read one field, or only call a synchronized method, are
 * left unsynchronized.
 */
public class Vector<E> implements Cloneable {
    protected Object[] elementData;
    protected int elementCount;
    protected int capacityIncrement;

    public Vector() {
        this(10);
    }

    public Vector(int initialCapacity) {
        this(initialCapacity, 0);
    }

    public Vector(int initialCapacity, int capacityIncrement) {
        if (initialCapacity < 0) {
            throw new IllegalArgumentException("Illegal Capacity: " + initialCapacity);
        }
        this.elementData = new Object[initialCapacity];
        this.capacityIncrement = capacityIncrement;
    }

    public synchronized void copyInto(Object[] anArray) {
        System.arraycopy(elementData, 0, anArray, 0, elementCount);
    }

    public synchronized void trimToSize() {
        if (elementCount < elementData.length) {
            Object[] trimmed = new Object[elementCount];
            System.arraycopy(elementData, 0, trimmed, 0, elementCount);
            elementData = trimmed;
        }
    }

    public synchronized void ensureCapacity(int minCapacity) {
        if (minCapacity > elementData.length) {
            grow(minCapacity);
        }
    }

    /** Old capacity plus the increment when positive, else doubled; at least minCapacity. */
    private void grow(int minCapacity) {
        int oldCapacity = elementData.length;
        int newCapacity = oldCapacity + (capacityIncrement > 0 ? capacityIncrement : oldCapacity);
        if (newCapacity < minCapacity) {
            newCapacity = minCapacity;
        }
        Object[] larger = new Object[newCapacity];
        System.arraycopy(elementData, 0, larger, 0, elementCount);
        elementData = larger;
    }

    public synchronized void setSize(int newSize) {
        if (newSize < 0) {
            throw new ArrayIndexOutOfBoundsException(newSize);
        }
        if (newSize > elementData.length) {
            grow(newSize);
        }
        for (int i = newSize; i < elementCount; i++) {
            elementData[i] = null;
        }
        elementCount = newSize;
    }

    public int capacity() {
        return elementData.length;
    }

    public int size() {
        return elementCount;
    }

    public boolean isEmpty() {
        return elementCount == 0;
    }

    public synchronized Enumeration<E> elements() {
        return new VectorEnumeration<E>(this);
    }

    public boolean contains(Object o) {
        return indexOf(o, 0) >= 0;
    }

    public int indexOf(Object o) {
        return indexOf(o, 0);
    }

    public synchronized int indexOf(Object o, int index) {
        for (int i = index; i < elementCount; i++) {
            if (o == null ? elementData[i] == null : o.equals(elementData[i])) {
                return i;
            }
        }
        return -1;
    }

    public int lastIndexOf(Object o) {
        return lastIndexOf(o, elementCount - 1);
    }

    public synchronized int lastIndexOf(Object o, int index) {
        if (index >= elementCount) {
            throw new IndexOutOfBoundsException(index + " >= " + elementCount);
        }
        for (int i = index; i >= 0; i--) {
            if (o == null ? elementData[i] == null : o.equals(elementData[i])) {
                return i;
            }
        }
        return -1;
    }

    public synchronized native E elementAt(int index);

    public synchronized E firstElement() {
        if (elementCount == 0) {
            throw new NoSuchElementException();
        }
        return (E) elementData[0];
    }

    public synchronized E lastElement() {
        if (elementCount == 0) {
            throw new NoSuchElementException();
        }
        return (E) elementData[elementCount - 1];
    }

    public synchronized void setElementAt(E obj, int index) {
        if (index >= elementCount) {
            throw new ArrayIndexOutOfBoundsException(index + " >= " + elementCount);
        }
        elementData[index] = obj;
    }

    public synchronized void removeElementAt(int index) {
        if (index >= elementCount) {
            throw new ArrayIndexOutOfBoundsException(index + " >= " + elementCount);
        }
        if (index < 0) {
            throw new ArrayIndexOutOfBoundsException(index);
        }
        int moved = elementCount - index - 1;
        System.arraycopy(elementData, index + 1, elementData, index, moved);
        elementData[--elementCount] = null;
    }

    public synchronized void insertElementAt(E obj, int index) {
        if (index > elementCount) {
            throw new ArrayIndexOutOfBoundsException(index + " > " + elementCount);
        }
        if (index < 0) {
            throw new ArrayIndexOutOfBoundsException(index);
        }
        if (elementCount == elementData.length) {
            grow(elementCount + 1);
        }
        System.arraycopy(elementData, index, elementData, index + 1, elementCount - index);
        elementData[index] = obj;
        elementCount++;
    }

    public synchronized void addElement(E obj) {
        if (elementCount == elementData.length) {
            grow(elementCount + 1);
        }
        elementData[elementCount++] = obj;
    }

    /**
     * Appends only when no equal element is present; a compatibility patch routes one game
     * class's addElement here, so this appends by itself: calling addElement would come back.
     */
    synchronized void vqxAddElementUnique(E obj) {
        if (indexOf(obj, 0) < 0) {
            if (elementCount == elementData.length) {
                grow(elementCount + 1);
            }
            elementData[elementCount++] = obj;
        }
    }

    public synchronized boolean removeElement(Object obj) {
        int i = indexOf(obj, 0);
        if (i < 0) {
            return false;
        }
        removeElementAt(i);
        return true;
    }

    public synchronized void removeAllElements() {
        for (int i = 0; i < elementCount; i++) {
            elementData[i] = null;
        }
        elementCount = 0;
    }

    public synchronized E get(int index) {
        if (index >= elementCount || index < 0) {
            throw new ArrayIndexOutOfBoundsException(index);
        }
        return (E) elementData[index];
    }

    public synchronized E set(int index, E element) {
        if (index >= elementCount || index < 0) {
            throw new ArrayIndexOutOfBoundsException(index);
        }
        E old = (E) elementData[index];
        elementData[index] = element;
        return old;
    }

    public synchronized boolean add(E e) {
        addElement(e);
        return true;
    }

    public void add(int index, E element) {
        insertElementAt(element, index);
    }

    public synchronized E remove(int index) {
        if (index >= elementCount || index < 0) {
            throw new ArrayIndexOutOfBoundsException(index);
        }
        E old = (E) elementData[index];
        removeElementAt(index);
        return old;
    }

    public boolean remove(Object o) {
        return removeElement(o);
    }

    public void clear() {
        removeAllElements();
    }

    public synchronized Object[] toArray() {
        Object[] copy = new Object[elementCount];
        System.arraycopy(elementData, 0, copy, 0, elementCount);
        return copy;
    }

    public synchronized Iterator<E> iterator() {
        return new Iterator<E>() {
            int cursor;
            int last = -1;

            public boolean hasNext() {
                return cursor < elementCount;
            }

            public E next() {
                synchronized (Vector.this) {
                    if (cursor >= elementCount) {
                        throw new NoSuchElementException();
                    }
                    last = cursor;
                    return (E) elementData[cursor++];
                }
            }

            public void remove() {
                if (last < 0) {
                    throw new IllegalStateException();
                }
                Vector.this.remove(last);
                cursor = last;
                last = -1;
            }
        };
    }

    public synchronized Object clone() {
        try {
            Vector<E> copy = (Vector<E>) super.clone();
            copy.elementData = new Object[elementData.length];
            System.arraycopy(elementData, 0, copy.elementData, 0, elementCount);
            return copy;
        } catch (CloneNotSupportedException e) {
            throw new InternalError();
        }
    }

    public synchronized String toString() {
        StringBuilder text = new StringBuilder("[");
        for (int i = 0; i < elementCount; i++) {
            if (i > 0) {
                text.append(", ");
            }
            text.append(String.valueOf(elementData[i]));
        }
        return text.append(']').toString();
    }
}
