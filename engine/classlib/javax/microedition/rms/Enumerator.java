package javax.microedition.rms;

/**
 * The RecordEnumeration of RecordStore.enumerateRecords: a snapshot of ids
 * taken on construction and on rebuild, never kept up to date. A record
 * deleted since the snapshot throws InvalidRecordIDException when read.
 */
final class Enumerator implements RecordEnumeration {
    private final RecordStore store;
    private final RecordFilter filter;
    private final RecordComparator comparator;
    private int[] ids;
    private int pos;

    Enumerator(RecordStore store, RecordFilter filter, RecordComparator comparator) {
        this.store = store;
        this.filter = filter;
        this.comparator = comparator;
        rebuild();
    }

    public void rebuild() {
        int[] all;
        byte[][] data;
        synchronized (store) {
            int n = store.ids.size();
            all = new int[n];
            data = new byte[n][];
            for (int i = 0; i < n; i++) {
                all[i] = store.ids.elementAt(i).intValue();
                data[i] = store.records.elementAt(i);
            }
        }
        // Filter and comparator see the store's own arrays, as they stood at the snapshot.
        int kept = 0;
        for (int i = 0; i < all.length; i++) {
            if (filter == null || filter.matches(data[i])) {
                all[kept] = all[i];
                data[kept] = data[i];
                kept++;
            }
        }
        // Insertion sort: a record passes its left neighbour only when the neighbour FOLLOWS
        // it, so records comparing equal keep their store order.
        if (comparator != null) {
            for (int i = 1; i < kept; i++) {
                for (int j = i; j > 0 && comparator.compare(data[j - 1], data[j]) == RecordComparator.FOLLOWS; j--) {
                    int id = all[j];
                    all[j] = all[j - 1];
                    all[j - 1] = id;
                    byte[] d = data[j];
                    data[j] = data[j - 1];
                    data[j - 1] = d;
                }
            }
        }
        ids = new int[kept];
        System.arraycopy(all, 0, ids, 0, kept);
        pos = 0;
    }

    public int numRecords() {
        return ids.length;
    }

    public int nextRecordId() throws InvalidRecordIDException {
        if (pos >= ids.length) {
            throw new InvalidRecordIDException();
        }
        return ids[pos++];
    }

    public int previousRecordId() throws InvalidRecordIDException {
        if (pos <= 0) {
            throw new InvalidRecordIDException();
        }
        return ids[--pos];
    }

    public byte[] nextRecord() throws InvalidRecordIDException, RecordStoreNotOpenException, RecordStoreException {
        return store.getRecord(nextRecordId());
    }

    public byte[] previousRecord() throws InvalidRecordIDException, RecordStoreNotOpenException, RecordStoreException {
        return store.getRecord(previousRecordId());
    }

    public boolean hasNextElement() {
        return pos < ids.length;
    }

    public boolean hasPreviousElement() {
        return pos > 0;
    }

    public void reset() {
        pos = 0;
    }

    public void keepUpdated(boolean keepUpdated) {
    }

    public boolean isKeptUpdated() {
        return false;
    }

    public void destroy() {
        ids = new int[0];
        pos = 0;
    }
}
