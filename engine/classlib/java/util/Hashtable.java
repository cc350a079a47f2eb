package java.util;

/**
 * The CLDC hash table: separate chaining over table, bucket
 * (hash & 0x7FFFFFFF) % table.length. The machine reads table and the Entry
 * fields directly: find is native for String and Integer keys and hands every
 * other key to findSlow. Neither keys nor values may be null.
 */
public class Hashtable<K, V> {
    private Entry[] table;
    private int count;
    private int threshold;

    static final class Entry {
        final int hash;
        final Object key;
        Object value;
        Entry next;

        Entry(int hash, Object key, Object value, Entry next) {
            this.hash = hash;
            this.key = key;
            this.value = value;
            this.next = next;
        }
    }

    public Hashtable() {
        this(11);
    }

    public Hashtable(int initialCapacity) {
        if (initialCapacity < 0) {
            throw new IllegalArgumentException("Illegal Capacity: " + initialCapacity);
        }
        if (initialCapacity == 0) {
            initialCapacity = 1;
        }
        table = new Entry[initialCapacity];
        threshold = (int) ((long) initialCapacity * 3 / 4);
    }

    public int size() {
        return count;
    }

    public boolean isEmpty() {
        return count == 0;
    }

    public synchronized Enumeration<K> keys() {
        return new HashtableEnumeration(table, true);
    }

    public synchronized Enumeration<V> elements() {
        return new HashtableEnumeration(table, false);
    }

    public synchronized boolean contains(Object value) {
        if (value == null) {
            throw new NullPointerException();
        }
        for (int i = table.length - 1; i >= 0; i--) {
            for (Entry e = table[i]; e != null; e = e.next) {
                if (e.value.equals(value)) {
                    return true;
                }
            }
        }
        return false;
    }

    public synchronized boolean containsKey(Object key) {
        return find(key) != null;
    }

    public synchronized V get(Object key) {
        Entry e = find(key);
        return e == null ? null : (V) e.value;
    }

    /** The entry of key, or null; a null key throws NullPointerException. */
    private synchronized native Entry find(Object key);

    /** The path of find for keys other than String and Integer: hashCode and equals. */
    private synchronized Entry findSlow(Object key) {
        int hash = key.hashCode();
        Entry[] tab = table;
        for (Entry e = tab[(hash & 0x7FFFFFFF) % tab.length]; e != null; e = e.next) {
            if (e.hash == hash && e.key.equals(key)) {
                return e;
            }
        }
        return null;
    }

    /** Grows to old * 2 + 1 buckets; each chain is moved head first, so chain order reverses. */
    protected synchronized void rehash() {
        Entry[] old = table;
        int newLength = old.length * 2 + 1;
        Entry[] grown = new Entry[newLength];
        threshold = (int) ((long) newLength * 3 / 4);
        for (int i = old.length - 1; i >= 0; i--) {
            Entry e = old[i];
            while (e != null) {
                Entry next = e.next;
                int index = (e.hash & 0x7FFFFFFF) % newLength;
                e.next = grown[index];
                grown[index] = e;
                e = next;
            }
        }
        table = grown;
    }

    public synchronized V put(K key, V value) {
        if (value == null) {
            throw new NullPointerException();
        }
        Entry e = find(key);
        if (e != null) {
            V old = (V) e.value;
            e.value = value;
            return old;
        }
        if (count >= threshold) {
            rehash();
        }
        int hash = key.hashCode();
        int index = (hash & 0x7FFFFFFF) % table.length;
        table[index] = new Entry(hash, key, value, table[index]);
        count++;
        return null;
    }

    public synchronized V remove(Object key) {
        Entry found = find(key);
        if (found == null) {
            return null;
        }
        int index = (found.hash & 0x7FFFFFFF) % table.length;
        Entry previous = null;
        for (Entry e = table[index]; e != null; previous = e, e = e.next) {
            if (e == found) {
                if (previous == null) {
                    table[index] = e.next;
                } else {
                    previous.next = e.next;
                }
                count--;
                break;
            }
        }
        return (V) found.value;
    }

    public synchronized void clear() {
        for (int i = 0; i < table.length; i++) {
            table[i] = null;
        }
        count = 0;
    }

    /** In enumeration order: the last bucket first, each chain from its head. */
    public synchronized String toString() {
        StringBuilder text = new StringBuilder("{");
        boolean first = true;
        for (int i = table.length - 1; i >= 0; i--) {
            for (Entry e = table[i]; e != null; e = e.next) {
                if (!first) {
                    text.append(", ");
                }
                first = false;
                text.append(String.valueOf(e.key)).append('=').append(String.valueOf(e.value));
            }
        }
        return text.append('}').toString();
    }
}
