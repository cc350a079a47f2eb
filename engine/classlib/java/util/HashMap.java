package java.util;

/**
 * Hash map in the Java SE 8 design without tree bins: power-of-two tables made
 * on first use, hash = h ^ (h >>> 16), chains split in order on each doubling.
 * Until the table exists, threshold holds the initial capacity.
 */
public class HashMap<K, V> implements Map<K, V>, Cloneable {
    static final int MAX = 1073741824;
    private static final int DEFAULT_CAPACITY = 16;
    private static final float DEFAULT_LOAD_FACTOR = 0.75f;

    private Node<K, V>[] table;
    private int size;
    private int threshold;
    private final float loadFactor;

    static class Node<K, V> implements Map.Entry<K, V> {
        final K key;
        final int hash;
        V value;
        Node<K, V> next;

        Node(int hash, K key, V value, Node<K, V> next) {
            this.hash = hash;
            this.key = key;
            this.value = value;
            this.next = next;
        }

        public K getKey() {
            return key;
        }

        public V getValue() {
            return value;
        }

        public V setValue(V newValue) {
            V old = value;
            value = newValue;
            return old;
        }

        public String toString() {
            return key + "=" + value;
        }
    }

    public HashMap() {
        this.loadFactor = DEFAULT_LOAD_FACTOR;
    }

    public HashMap(int initialCapacity) {
        this(initialCapacity, DEFAULT_LOAD_FACTOR);
    }

    public HashMap(int initialCapacity, float loadFactor) {
        if (initialCapacity < 0) {
            throw new IllegalArgumentException("Illegal initial capacity: " + initialCapacity);
        }
        if (initialCapacity > MAX) {
            initialCapacity = MAX;
        }
        if (loadFactor <= 0 || loadFactor != loadFactor) {
            throw new IllegalArgumentException("Illegal load factor: " + loadFactor);
        }
        this.loadFactor = loadFactor;
        this.threshold = tableSizeFor(initialCapacity);
    }

    /** The smallest power of two at least capacity (1 for 0), at most MAX. */
    private static int tableSizeFor(int capacity) {
        int n = 1;
        while (n < capacity && n < MAX) {
            n <<= 1;
        }
        return n;
    }

    static int hash(Object key) {
        if (key == null) {
            return 0;
        }
        int h = key.hashCode();
        return h ^ (h >>> 16);
    }

    public int size() {
        return size;
    }

    public boolean isEmpty() {
        return size == 0;
    }

    private Node<K, V> findNode(Object key) {
        Node<K, V>[] tab = table;
        if (tab == null) {
            return null;
        }
        int h = hash(key);
        for (Node<K, V> e = tab[h & (tab.length - 1)]; e != null; e = e.next) {
            if (e.hash == h && (e.key == key || (key != null && key.equals(e.key)))) {
                return e;
            }
        }
        return null;
    }

    public V get(Object key) {
        Node<K, V> e = findNode(key);
        return e == null ? null : e.value;
    }

    public boolean containsKey(Object key) {
        return findNode(key) != null;
    }

    public V put(K key, V value) {
        Node<K, V> e = findNode(key);
        if (e != null) {
            V old = e.value;
            e.value = value;
            return old;
        }
        Node<K, V>[] tab = table == null ? resize() : table;
        int h = hash(key);
        int index = h & (tab.length - 1);
        Node<K, V> node = new Node<K, V>(h, key, value, null);
        Node<K, V> tail = tab[index];
        if (tail == null) {
            tab[index] = node;
        } else {
            while (tail.next != null) {
                tail = tail.next;
            }
            tail.next = node;
        }
        if (++size > threshold) {
            resize();
        }
        return null;
    }

    public V remove(Object key) {
        Node<K, V>[] tab = table;
        if (tab == null) {
            return null;
        }
        int h = hash(key);
        int index = h & (tab.length - 1);
        Node<K, V> previous = null;
        for (Node<K, V> e = tab[index]; e != null; previous = e, e = e.next) {
            if (e.hash == h && (e.key == key || (key != null && key.equals(e.key)))) {
                if (previous == null) {
                    tab[index] = e.next;
                } else {
                    previous.next = e.next;
                }
                size--;
                return e.value;
            }
        }
        return null;
    }

    public void clear() {
        Node<K, V>[] tab = table;
        if (tab != null && size > 0) {
            for (int i = 0; i < tab.length; i++) {
                tab[i] = null;
            }
            size = 0;
        }
    }

    /** Makes the table, or doubles it and splits each chain into a low and a high chain. */
    private Node<K, V>[] resize() {
        Node<K, V>[] old = table;
        int oldCapacity = old == null ? 0 : old.length;
        int oldThreshold = threshold;
        int newCapacity;
        int newThreshold = 0;
        if (oldCapacity > 0) {
            if (oldCapacity >= MAX) {
                threshold = Integer.MAX_VALUE;
                return old;
            }
            newCapacity = oldCapacity << 1;
            if (newCapacity < MAX && oldCapacity >= DEFAULT_CAPACITY) {
                newThreshold = oldThreshold << 1;
            }
        } else if (oldThreshold > 0) {
            newCapacity = oldThreshold;
        } else {
            newCapacity = DEFAULT_CAPACITY;
            newThreshold = (int) (DEFAULT_LOAD_FACTOR * DEFAULT_CAPACITY);
        }
        if (newThreshold == 0) {
            float ft = newCapacity * loadFactor;
            newThreshold = newCapacity < MAX && ft < MAX ? (int) ft : Integer.MAX_VALUE;
        }
        threshold = newThreshold;
        Node<K, V>[] grown = (Node<K, V>[]) new Node[newCapacity];
        table = grown;
        if (old != null) {
            for (int j = 0; j < oldCapacity; j++) {
                Node<K, V> lowHead = null, lowTail = null, highHead = null, highTail = null;
                for (Node<K, V> e = old[j]; e != null;) {
                    Node<K, V> next = e.next;
                    e.next = null;
                    if ((e.hash & oldCapacity) == 0) {
                        if (lowTail == null) {
                            lowHead = e;
                        } else {
                            lowTail.next = e;
                        }
                        lowTail = e;
                    } else {
                        if (highTail == null) {
                            highHead = e;
                        } else {
                            highTail.next = e;
                        }
                        highTail = e;
                    }
                    e = next;
                }
                grown[j] = lowHead;
                grown[j + oldCapacity] = highHead;
            }
        }
        return grown;
    }

    public Object clone() {
        HashMap<K, V> copy;
        try {
            copy = (HashMap<K, V>) super.clone();
        } catch (CloneNotSupportedException e) {
            throw new InternalError();
        }
        copy.table = null;
        copy.size = 0;
        copy.threshold = size == 0 ? threshold : tableSizeFor((int) Math.min((long) (size / loadFactor) + 1, MAX));
        Node<K, V>[] tab = table;
        if (tab != null) {
            for (int i = 0; i < tab.length; i++) {
                for (Node<K, V> e = tab[i]; e != null; e = e.next) {
                    copy.put(e.key, e.value);
                }
            }
        }
        return copy;
    }

    public String toString() {
        StringBuilder text = new StringBuilder("{");
        boolean first = true;
        Node<K, V>[] tab = table;
        if (tab != null) {
            for (int i = 0; i < tab.length; i++) {
                for (Node<K, V> e = tab[i]; e != null; e = e.next) {
                    if (!first) {
                        text.append(", ");
                    }
                    first = false;
                    text.append(e.key == this ? "(this Map)" : String.valueOf(e.key)).append('=');
                    text.append(e.value == this ? "(this Map)" : String.valueOf(e.value));
                }
            }
        }
        return text.append('}').toString();
    }
}
