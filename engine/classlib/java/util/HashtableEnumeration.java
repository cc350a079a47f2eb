package java.util;

/**
 * Keys or values of the table it was made with, from the last bucket down.
 * hasMoreElements (native) advances index and entry to the next entry;
 * the machine reads table, index and entry directly.
 */
final class HashtableEnumeration implements Enumeration {
    private final Hashtable.Entry[] table;
    private final boolean keys;
    private int index;
    private Hashtable.Entry entry;

    HashtableEnumeration(Hashtable.Entry[] table, boolean keys) {
        this.table = table;
        this.keys = keys;
        this.index = table.length;
        this.entry = null;
    }

    public native boolean hasMoreElements();

    public Object nextElement() {
        if (!hasMoreElements()) {
            throw new NoSuchElementException("HashtableEnumerator");
        }
        Hashtable.Entry e = entry;
        entry = e.next;
        return keys ? e.key : e.value;
    }
}
