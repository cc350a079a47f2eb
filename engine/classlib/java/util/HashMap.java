package java.util;

/**
 * Hash map in the Java SE 8 design without tree bins: power-of-two tables made
 * on first use, hash = h ^ (h >>> 16), new nodes at the chain's tail, chains
 * split in order on each doubling, so the iteration order is that of Java SE.
 * Until the table exists, threshold holds the initial capacity (0: the default).
 * The views (keySet, values, entrySet) are made on each call and read through
 * to the table. Unsynchronized.
 */
public class HashMap<K, V> implements Map<K, V>, Cloneable {
    static final int MAX = 1073741824;
    private static final int DEFAULT_CAPACITY = 16;
    private static final float DEFAULT_LOAD_FACTOR = 0.75f;

    Node<K, V>[] table;
    int size;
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

        public boolean equals(Object o) {
            if (o == this) {
                return true;
            }
            if (!(o instanceof Map.Entry)) {
                return false;
            }
            Map.Entry<?, ?> e = (Map.Entry<?, ?>) o;
            return Objects.equals(key, e.getKey()) && Objects.equals(value, e.getValue());
        }

        public int hashCode() {
            return Objects.hashCode(key) ^ Objects.hashCode(value);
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

    public HashMap(Map<? extends K, ? extends V> m) {
        this.loadFactor = DEFAULT_LOAD_FACTOR;
        putMapEntries(m);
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

    Node<K, V> findNode(Object key) {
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

    public V getOrDefault(Object key, V defaultValue) {
        Node<K, V> e = findNode(key);
        return e == null ? defaultValue : e.value;
    }

    public boolean containsKey(Object key) {
        return findNode(key) != null;
    }

    public boolean containsValue(Object value) {
        Node<K, V>[] tab = table;
        if (tab != null && size > 0) {
            for (int i = 0; i < tab.length; i++) {
                for (Node<K, V> e = tab[i]; e != null; e = e.next) {
                    if (e.value == value || (value != null && value.equals(e.value))) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    public V put(K key, V value) {
        return putVal(key, value, false);
    }

    public V putIfAbsent(K key, V value) {
        return putVal(key, value, true);
    }

    /** onlyIfAbsent keeps an existing non-null value, as Java SE does. */
    private V putVal(K key, V value, boolean onlyIfAbsent) {
        Node<K, V> e = findNode(key);
        if (e != null) {
            V old = e.value;
            if (!onlyIfAbsent || old == null) {
                e.value = value;
            }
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

    public void putAll(Map<? extends K, ? extends V> m) {
        putMapEntries(m);
    }

    /** Sizes the table for m once (as Java SE does), then puts m's entries in its order. */
    private void putMapEntries(Map<? extends K, ? extends V> m) {
        int s = m.size();
        if (s == 0) {
            return;
        }
        if (table == null) {
            float ft = ((float) s / loadFactor) + 1.0f;
            int t = ft < (float) MAX ? (int) ft : MAX;
            if (t > threshold) {
                threshold = tableSizeFor(t);
            }
        } else if (s > threshold) {
            resize();
        }
        for (Iterator<? extends Map.Entry<? extends K, ? extends V>> it = m.entrySet().iterator(); it.hasNext();) {
            Map.Entry<? extends K, ? extends V> e = it.next();
            putVal(e.getKey(), e.getValue(), false);
        }
    }

    public V remove(Object key) {
        Node<K, V> e = removeNode(key);
        return e == null ? null : e.value;
    }

    public boolean remove(Object key, Object value) {
        Node<K, V> e = findNode(key);
        if (e != null && Objects.equals(e.value, value)) {
            removeNode(key);
            return true;
        }
        return false;
    }

    public boolean replace(K key, V oldValue, V newValue) {
        Node<K, V> e = findNode(key);
        if (e != null && Objects.equals(e.value, oldValue)) {
            e.value = newValue;
            return true;
        }
        return false;
    }

    public V replace(K key, V value) {
        Node<K, V> e = findNode(key);
        if (e == null) {
            return null;
        }
        V old = e.value;
        e.value = value;
        return old;
    }

    /** Unlinks and returns the node of key, or null. */
    Node<K, V> removeNode(Object key) {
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
                return e;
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

    public Set<K> keySet() {
        return new KeySet();
    }

    public Collection<V> values() {
        return new Values();
    }

    public Set<Map.Entry<K, V>> entrySet() {
        return new EntrySet();
    }

    /** Same class, empty table sized afresh for the entries, as Java SE's clone does. */
    public Object clone() {
        HashMap<K, V> copy;
        try {
            copy = (HashMap<K, V>) super.clone();
        } catch (CloneNotSupportedException e) {
            throw new InternalError();
        }
        copy.table = null;
        copy.size = 0;
        copy.threshold = 0;
        copy.putMapEntries(this);
        return copy;
    }

    public boolean equals(Object o) {
        if (o == this) {
            return true;
        }
        if (!(o instanceof Map)) {
            return false;
        }
        Map<?, ?> m = (Map<?, ?>) o;
        if (m.size() != size()) {
            return false;
        }
        try {
            for (Iterator<Map.Entry<K, V>> it = entrySet().iterator(); it.hasNext();) {
                Map.Entry<K, V> e = it.next();
                K key = e.getKey();
                V value = e.getValue();
                if (value == null) {
                    if (!(m.get(key) == null && m.containsKey(key))) {
                        return false;
                    }
                } else if (!value.equals(m.get(key))) {
                    return false;
                }
            }
        } catch (ClassCastException e) {
            return false;
        } catch (NullPointerException e) {
            return false;
        }
        return true;
    }

    public int hashCode() {
        int h = 0;
        for (Iterator<Map.Entry<K, V>> it = entrySet().iterator(); it.hasNext();) {
            h += it.next().hashCode();
        }
        return h;
    }

    public String toString() {
        Iterator<Map.Entry<K, V>> it = entrySet().iterator();
        StringBuilder text = new StringBuilder("{");
        boolean first = true;
        while (it.hasNext()) {
            Map.Entry<K, V> e = it.next();
            if (!first) {
                text.append(", ");
            }
            first = false;
            Object key = e.getKey();
            Object value = e.getValue();
            text.append(key == this ? "(this Map)" : String.valueOf(key)).append('=');
            text.append(value == this ? "(this Map)" : String.valueOf(value));
        }
        return text.append('}').toString();
    }

    final class KeySet extends AbstractSet<K> {
        public int size() {
            return size;
        }

        public void clear() {
            HashMap.this.clear();
        }

        public Iterator<K> iterator() {
            return new HashIterator(HashIterator.KEYS);
        }

        public boolean contains(Object o) {
            return findNode(o) != null;
        }

        public boolean remove(Object o) {
            return removeNode(o) != null;
        }
    }

    final class Values extends AbstractCollection<V> {
        public int size() {
            return size;
        }

        public void clear() {
            HashMap.this.clear();
        }

        public Iterator<V> iterator() {
            return new HashIterator(HashIterator.VALUES);
        }

        public boolean contains(Object o) {
            return containsValue(o);
        }
    }

    final class EntrySet extends AbstractSet<Map.Entry<K, V>> {
        public int size() {
            return size;
        }

        public void clear() {
            HashMap.this.clear();
        }

        public Iterator<Map.Entry<K, V>> iterator() {
            return new HashIterator(HashIterator.ENTRIES);
        }

        public boolean contains(Object o) {
            if (!(o instanceof Map.Entry)) {
                return false;
            }
            Map.Entry<?, ?> e = (Map.Entry<?, ?>) o;
            Node<K, V> node = findNode(e.getKey());
            return node != null && node.equals(e);
        }

        public boolean remove(Object o) {
            if (contains(o)) {
                removeNode(((Map.Entry<?, ?>) o).getKey());
                return true;
            }
            return false;
        }
    }

    /** Walks the table in bucket order; kind picks what next returns. */
    final class HashIterator implements Iterator {
        static final int KEYS = 0;
        static final int VALUES = 1;
        static final int ENTRIES = 2;

        private final int kind;
        private Node<K, V> next;
        private Node<K, V> current;
        private int index;

        HashIterator(int kind) {
            this.kind = kind;
            advance(null);
        }

        /** Moves next to the node after from (from null: the first node). */
        private void advance(Node<K, V> from) {
            Node<K, V>[] tab = table;
            next = from == null ? null : from.next;
            while (next == null && tab != null && index < tab.length) {
                next = tab[index++];
            }
        }

        public boolean hasNext() {
            return next != null;
        }

        public Object next() {
            Node<K, V> e = next;
            if (e == null) {
                throw new NoSuchElementException();
            }
            current = e;
            advance(e);
            return kind == KEYS ? (Object) e.key : kind == VALUES ? (Object) e.value : (Object) e;
        }

        public void remove() {
            if (current == null) {
                throw new IllegalStateException();
            }
            removeNode(current.key);
            current = null;
        }
    }
}
