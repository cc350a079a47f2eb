package java.util;

/**
 * A map whose entries form a doubly linked list from head to tail, in
 * insertion order or, with accessOrder, in order of last access (get,
 * getOrDefault, put of an existing key move the entry to the tail). The
 * entries are found through index (key to Entry); the table inherited from
 * HashMap stays empty. After each insertion removeEldestEntry(head) may drop
 * the head. Views and iterators follow the list.
 */
public class LinkedHashMap<K, V> extends HashMap<K, V> {
    final HashMap<K, Entry<K, V>> index;
    private final boolean accessOrder;
    Entry<K, V> head;
    private Entry<K, V> tail;

    static final class Entry<K, V> implements Map.Entry<K, V> {
        final K key;
        V value;
        Entry<K, V> before;
        Entry<K, V> after;

        Entry(K key, V value) {
            this.key = key;
            this.value = value;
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

    public LinkedHashMap() {
        super();
        index = new HashMap<K, Entry<K, V>>();
        accessOrder = false;
    }

    public LinkedHashMap(int initialCapacity) {
        super(initialCapacity);
        index = new HashMap<K, Entry<K, V>>(initialCapacity);
        accessOrder = false;
    }

    public LinkedHashMap(int initialCapacity, float loadFactor) {
        this(initialCapacity, loadFactor, false);
    }

    public LinkedHashMap(int initialCapacity, float loadFactor, boolean accessOrder) {
        super(initialCapacity, loadFactor);
        index = new HashMap<K, Entry<K, V>>(initialCapacity, loadFactor);
        this.accessOrder = accessOrder;
    }

    public LinkedHashMap(Map<? extends K, ? extends V> m) {
        super();
        index = new HashMap<K, Entry<K, V>>();
        accessOrder = false;
        for (Iterator<? extends Map.Entry<? extends K, ? extends V>> it = m.entrySet().iterator(); it.hasNext();) {
            Map.Entry<? extends K, ? extends V> e = it.next();
            insert(e.getKey(), e.getValue(), false);
        }
    }

    private void unlink(Entry<K, V> e) {
        if (e.before == null) {
            head = e.after;
        } else {
            e.before.after = e.after;
        }
        if (e.after == null) {
            tail = e.before;
        } else {
            e.after.before = e.before;
        }
        e.before = null;
        e.after = null;
    }

    private void linkLast(Entry<K, V> e) {
        e.before = tail;
        e.after = null;
        if (tail == null) {
            head = e;
        } else {
            tail.after = e;
        }
        tail = e;
    }

    private void accessed(Entry<K, V> e) {
        if (accessOrder && e != tail) {
            unlink(e);
            linkLast(e);
        }
    }

    /** Adds a new key at the tail; evict asks removeEldestEntry afterwards. */
    private void insert(K key, V value, boolean evict) {
        Entry<K, V> e = index.get(key);
        if (e != null) {
            e.value = value;
            accessed(e);
            return;
        }
        e = new Entry<K, V>(key, value);
        index.put(key, e);
        linkLast(e);
        if (evict && head != null && removeEldestEntry(head)) {
            removeEntry(head);
        }
    }

    void removeEntry(Entry<K, V> e) {
        index.remove(e.key);
        unlink(e);
    }

    protected boolean removeEldestEntry(Map.Entry<K, V> eldest) {
        return false;
    }

    public int size() {
        return index.size();
    }

    public boolean isEmpty() {
        return index.isEmpty();
    }

    public boolean containsKey(Object key) {
        return index.containsKey(key);
    }

    public boolean containsValue(Object value) {
        for (Entry<K, V> e = head; e != null; e = e.after) {
            if (Objects.equals(value, e.value)) {
                return true;
            }
        }
        return false;
    }

    public V get(Object key) {
        Entry<K, V> e = index.get(key);
        if (e == null) {
            return null;
        }
        accessed(e);
        return e.value;
    }

    public V getOrDefault(Object key, V defaultValue) {
        Entry<K, V> e = index.get(key);
        if (e == null) {
            return defaultValue;
        }
        accessed(e);
        return e.value;
    }

    public V put(K key, V value) {
        Entry<K, V> e = index.get(key);
        if (e != null) {
            V old = e.value;
            e.value = value;
            accessed(e);
            return old;
        }
        insert(key, value, true);
        return null;
    }

    public V putIfAbsent(K key, V value) {
        Entry<K, V> e = index.get(key);
        if (e != null) {
            V old = e.value;
            if (old == null) {
                e.value = value;
            }
            accessed(e);
            return old;
        }
        insert(key, value, true);
        return null;
    }

    public void putAll(Map<? extends K, ? extends V> m) {
        for (Iterator<? extends Map.Entry<? extends K, ? extends V>> it = m.entrySet().iterator(); it.hasNext();) {
            Map.Entry<? extends K, ? extends V> e = it.next();
            put(e.getKey(), e.getValue());
        }
    }

    public V remove(Object key) {
        Entry<K, V> e = index.remove(key);
        if (e == null) {
            return null;
        }
        unlink(e);
        return e.value;
    }

    public boolean remove(Object key, Object value) {
        Entry<K, V> e = index.get(key);
        if (e != null && Objects.equals(e.value, value)) {
            removeEntry(e);
            return true;
        }
        return false;
    }

    public boolean replace(K key, V oldValue, V newValue) {
        Entry<K, V> e = index.get(key);
        if (e != null && Objects.equals(e.value, oldValue)) {
            e.value = newValue;
            accessed(e);
            return true;
        }
        return false;
    }

    public V replace(K key, V value) {
        Entry<K, V> e = index.get(key);
        if (e == null) {
            return null;
        }
        V old = e.value;
        e.value = value;
        accessed(e);
        return old;
    }

    public void clear() {
        index.clear();
        head = null;
        tail = null;
    }

    public Set<K> keySet() {
        return new AbstractSet<K>() {
            public int size() {
                return index.size();
            }

            public void clear() {
                LinkedHashMap.this.clear();
            }

            public Iterator<K> iterator() {
                return new LinkedIterator(LinkedIterator.KEYS);
            }

            public boolean contains(Object o) {
                return index.containsKey(o);
            }

            public boolean remove(Object o) {
                Entry<K, V> e = index.get(o);
                if (e == null) {
                    return false;
                }
                removeEntry(e);
                return true;
            }
        };
    }

    public Collection<V> values() {
        return new AbstractCollection<V>() {
            public int size() {
                return index.size();
            }

            public void clear() {
                LinkedHashMap.this.clear();
            }

            public Iterator<V> iterator() {
                return new LinkedIterator(LinkedIterator.VALUES);
            }

            public boolean contains(Object o) {
                return containsValue(o);
            }
        };
    }

    public Set<Map.Entry<K, V>> entrySet() {
        return new AbstractSet<Map.Entry<K, V>>() {
            public int size() {
                return index.size();
            }

            public void clear() {
                LinkedHashMap.this.clear();
            }

            public Iterator<Map.Entry<K, V>> iterator() {
                return new LinkedIterator(LinkedIterator.ENTRIES);
            }

            public boolean contains(Object o) {
                if (!(o instanceof Map.Entry)) {
                    return false;
                }
                Map.Entry<?, ?> e = (Map.Entry<?, ?>) o;
                Entry<K, V> mine = index.get(e.getKey());
                return mine != null && mine.equals(e);
            }

            public boolean remove(Object o) {
                if (!contains(o)) {
                    return false;
                }
                removeEntry(index.get(((Map.Entry<?, ?>) o).getKey()));
                return true;
            }
        };
    }

    /** A new LinkedHashMap with the same order mode and entries (index is final, so no field copy). */
    public Object clone() {
        LinkedHashMap<K, V> copy = new LinkedHashMap<K, V>(16, 0.75f, accessOrder);
        for (Entry<K, V> e = head; e != null; e = e.after) {
            copy.insert(e.key, e.value, false);
        }
        return copy;
    }

    /** Walks the list from head; kind picks what next returns. */
    final class LinkedIterator implements Iterator {
        static final int KEYS = 0;
        static final int VALUES = 1;
        static final int ENTRIES = 2;

        private final int kind;
        private Entry<K, V> next = head;
        private Entry<K, V> current;

        LinkedIterator(int kind) {
            this.kind = kind;
        }

        public boolean hasNext() {
            return next != null;
        }

        public Object next() {
            Entry<K, V> e = next;
            if (e == null) {
                throw new NoSuchElementException();
            }
            current = e;
            next = e.after;
            return kind == KEYS ? (Object) e.key : kind == VALUES ? (Object) e.value : (Object) e;
        }

        public void remove() {
            if (current == null) {
                throw new IllegalStateException();
            }
            removeEntry(current);
            current = null;
        }
    }
}
