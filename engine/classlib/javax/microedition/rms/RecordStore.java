package javax.microedition.rms;

import java.io.IOException;
import java.util.Hashtable;
import java.util.Vector;
import vqx.vm.Storage;

/**
 * A record store of the game, kept whole in memory while open and written
 * as one store image through vqx.vm.Storage after every change, so the
 * saved blob always holds the last change made. There is one object per
 * name and machine: every opener shares it, and openCount says how many
 * have not closed it yet. Ids only grow (nextId is saved with the records),
 * so an id is never handed out twice. Methods that read or change a store
 * lock the store; opening, closing and deleting lock the class first.
 */
public class RecordStore {
    public static final int AUTHMODE_PRIVATE = 0;
    public static final int AUTHMODE_ANY = 1;

    /** Names beginning so belong to file connections, not to record stores. */
    private static final String FILE_PREFIX = "\u0001F:";
    private static final int MAX_NAME_LENGTH = 32;
    private static final int SIZE_AVAILABLE = 4194304;
    private static final int HEADER_BYTES = 24;

    private static final Hashtable<String, RecordStore> open = new Hashtable<String, RecordStore>();

    private final String name;
    /** Parallel vectors in store order; the enumerator reads them under the store's lock. */
    final Vector<Integer> ids = new Vector<Integer>();
    final Vector<byte[]> records = new Vector<byte[]>();
    private final Vector<RecordListener> listeners = new Vector<RecordListener>();
    private int nextId = 1;
    private int version;
    private long modified;
    private int openCount;

    private RecordStore(String name) {
        this.name = name;
    }

    // ---- Opening, closing, deleting, listing ----------------------------------------------

    public static RecordStore openRecordStore(String recordStoreName, boolean createIfNecessary)
            throws RecordStoreException, RecordStoreFullException, RecordStoreNotFoundException {
        return openStore(recordStoreName, createIfNecessary);
    }

    /** The mode and the writable flag change nothing: a store is only ever the game's own. */
    public static RecordStore openRecordStore(String recordStoreName, boolean createIfNecessary, int authmode,
            boolean writable) throws RecordStoreException, RecordStoreFullException, RecordStoreNotFoundException {
        return openStore(recordStoreName, createIfNecessary);
    }

    /** Stores of other suites are never shared. */
    public static RecordStore openRecordStore(String recordStoreName, String vendorName, String suiteName)
            throws RecordStoreException, RecordStoreNotFoundException {
        throw new RecordStoreNotFoundException(recordStoreName);
    }

    private static synchronized RecordStore openStore(String name, boolean create) throws RecordStoreException {
        if (name == null || name.length() == 0 || name.length() > MAX_NAME_LENGTH) {
            throw new IllegalArgumentException("record store name");
        }
        RecordStore store = open.get(name);
        if (store == null) {
            store = loadStore(name);
            if (store == null) {
                if (!create) {
                    throw new RecordStoreNotFoundException(name);
                }
                store = new RecordStore(name);
                store.modified = System.currentTimeMillis();
                store.save();
            }
            open.put(name, store);
        }
        synchronized (store) {
            store.openCount++;
        }
        return store;
    }

    /**
     * The saved store, or null when there is none. An image that does not
     * decode is set aside, never deleted, and the backup taken instead;
     * when the backup is damaged too it is set aside as well, so a store
     * made afresh under the name can never overwrite either.
     */
    private static RecordStore loadStore(String name) throws RecordStoreException {
        byte[] image = Storage.load(name);
        if (image == null) {
            return null;
        }
        try {
            return decode(name, image);
        } catch (RecordStoreException damaged) {
            byte[] backup = Storage.backup(name);
            Storage.setAside(name);
            if (backup == null) {
                return null;
            }
            RecordStore store;
            try {
                store = decode(name, backup);
            } catch (RecordStoreException alsoDamaged) {
                Storage.setAside(name);
                return null;
            }
            store.save();
            return store;
        }
    }

    public void closeRecordStore() throws RecordStoreNotOpenException, RecordStoreException {
        close(this);
    }

    private static synchronized void close(RecordStore store) throws RecordStoreNotOpenException {
        synchronized (store) {
            store.checkOpen();
            store.openCount--;
            if (store.openCount == 0) {
                if (open.get(store.name) == store) {
                    open.remove(store.name);
                }
                store.listeners.removeAllElements();
            }
        }
    }

    public static synchronized void deleteRecordStore(String recordStoreName)
            throws RecordStoreException, RecordStoreNotFoundException {
        if (recordStoreName != null) {
            RecordStore store = open.get(recordStoreName);
            if (store != null && store.openCount > 0) {
                throw new RecordStoreException("record store is open");
            }
            open.remove(recordStoreName);
        }
        if (!Storage.delete(recordStoreName)) {
            throw new RecordStoreNotFoundException(recordStoreName);
        }
    }

    public static String[] listRecordStores() {
        String[] all = Storage.list();
        int kept = 0;
        for (int i = 0; i < all.length; i++) {
            if (!all[i].startsWith(FILE_PREFIX)) {
                all[kept++] = all[i];
            }
        }
        if (kept == 0) {
            return null;
        }
        String[] names = new String[kept];
        System.arraycopy(all, 0, names, 0, kept);
        return names;
    }

    public void setMode(int authmode, boolean writable) throws RecordStoreException {
    }

    // ---- Facts of the store ----------------------------------------------------------------

    public synchronized String getName() throws RecordStoreNotOpenException {
        checkOpen();
        return name;
    }

    public synchronized int getVersion() throws RecordStoreNotOpenException {
        checkOpen();
        return version;
    }

    public synchronized long getLastModified() throws RecordStoreNotOpenException {
        checkOpen();
        return modified;
    }

    public synchronized int getNumRecords() throws RecordStoreNotOpenException {
        checkOpen();
        return ids.size();
    }

    public synchronized int getSize() throws RecordStoreNotOpenException {
        checkOpen();
        int size = 16;
        for (int i = 0; i < records.size(); i++) {
            size += 8 + records.elementAt(i).length;
        }
        return size;
    }

    public synchronized int getSizeAvailable() throws RecordStoreNotOpenException {
        checkOpen();
        return SIZE_AVAILABLE;
    }

    public synchronized int getNextRecordID() throws RecordStoreNotOpenException, RecordStoreException {
        checkOpen();
        return nextId;
    }

    // ---- Listeners --------------------------------------------------------------------------

    public synchronized void addRecordListener(RecordListener listener) {
        if (!listeners.contains(listener)) {
            listeners.addElement(listener);
        }
    }

    public synchronized void removeRecordListener(RecordListener listener) {
        listeners.removeElement(listener);
    }

    private static final int ADDED = 0;
    private static final int CHANGED = 1;
    private static final int DELETED = 2;

    /** Called outside the store's lock, over a copy, so a listener may change the list. */
    private void tell(int what, int id) {
        RecordListener[] to;
        synchronized (this) {
            to = new RecordListener[listeners.size()];
            listeners.copyInto(to);
        }
        for (int i = 0; i < to.length; i++) {
            if (what == ADDED) {
                to[i].recordAdded(this, id);
            } else if (what == CHANGED) {
                to[i].recordChanged(this, id);
            } else {
                to[i].recordDeleted(this, id);
            }
        }
    }

    // ---- Records ------------------------------------------------------------------------------

    public int addRecord(byte[] data, int offset, int numBytes)
            throws RecordStoreNotOpenException, RecordStoreException, RecordStoreFullException {
        int id = add(data, offset, numBytes);
        tell(ADDED, id);
        return id;
    }

    private synchronized int add(byte[] data, int offset, int numBytes) throws RecordStoreException {
        checkOpen();
        // The next id would wrap to a negative one and then to ids already given out.
        if (nextId == Integer.MAX_VALUE) {
            throw new RecordStoreFullException();
        }
        byte[] copy = copyOf(data, offset, numBytes);
        int id = nextId++;
        ids.addElement(new Integer(id));
        records.addElement(copy);
        change();
        return id;
    }

    public void setRecord(int recordId, byte[] newData, int offset, int numBytes)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException,
            RecordStoreFullException {
        set(recordId, newData, offset, numBytes);
        tell(CHANGED, recordId);
    }

    private synchronized void set(int id, byte[] data, int offset, int numBytes) throws RecordStoreException {
        checkOpen();
        int at = indexOf(id);
        byte[] copy = copyOf(data, offset, numBytes);
        records.setElementAt(copy, at);
        change();
    }

    public void deleteRecord(int recordId)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        remove(recordId);
        tell(DELETED, recordId);
    }

    private synchronized void remove(int id) throws RecordStoreException {
        checkOpen();
        int at = indexOf(id);
        ids.removeElementAt(at);
        records.removeElementAt(at);
        change();
    }

    public synchronized byte[] getRecord(int recordId)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        checkOpen();
        byte[] data = records.elementAt(indexOf(recordId));
        if (data.length == 0) {
            return null;
        }
        return copyOf(data, 0, data.length);
    }

    public synchronized int getRecord(int recordId, byte[] buffer, int offset)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        checkOpen();
        byte[] data = records.elementAt(indexOf(recordId));
        System.arraycopy(data, 0, buffer, offset, data.length);
        return data.length;
    }

    public synchronized int getRecordSize(int recordId)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        checkOpen();
        return records.elementAt(indexOf(recordId)).length;
    }

    public synchronized RecordEnumeration enumerateRecords(RecordFilter filter, RecordComparator comparator,
            boolean keepUpdated) throws RecordStoreNotOpenException {
        checkOpen();
        return new Enumerator(this, filter, comparator);
    }

    // ---- Inside -------------------------------------------------------------------------------

    private void checkOpen() throws RecordStoreNotOpenException {
        if (openCount <= 0) {
            throw new RecordStoreNotOpenException(name);
        }
    }

    private int indexOf(int id) throws InvalidRecordIDException {
        for (int i = 0; i < ids.size(); i++) {
            if (ids.elementAt(i).intValue() == id) {
                return i;
            }
        }
        throw new InvalidRecordIDException(Integer.toString(id));
    }

    /** A new array of count bytes; data is read only when count > 0, so it may then be null. */
    private static byte[] copyOf(byte[] data, int offset, int count) {
        byte[] copy = new byte[count];
        if (count > 0) {
            System.arraycopy(data, offset, copy, 0, count);
        }
        return copy;
    }

    /** The change stays in memory when the save fails; the exception tells the game. */
    private void change() throws RecordStoreException {
        version++;
        modified = System.currentTimeMillis();
        save();
    }

    private void save() throws RecordStoreException {
        try {
            Storage.save(name, encode());
        } catch (IOException e) {
            throw new RecordStoreException(e.getMessage());
        }
    }

    private byte[] encode() {
        int size = HEADER_BYTES;
        for (int i = 0; i < records.size(); i++) {
            size += 8 + records.elementAt(i).length;
        }
        byte[] out = new byte[size];
        out[0] = 'V';
        out[1] = 'Q';
        out[2] = 'R';
        out[3] = 'S';
        putInt(out, 4, nextId);
        putInt(out, 8, version);
        putInt(out, 12, (int) (modified >>> 32));
        putInt(out, 16, (int) modified);
        putInt(out, 20, records.size());
        int at = HEADER_BYTES;
        for (int i = 0; i < records.size(); i++) {
            byte[] data = records.elementAt(i);
            putInt(out, at, ids.elementAt(i).intValue());
            putInt(out, at + 4, data.length);
            System.arraycopy(data, 0, out, at + 8, data.length);
            at += 8 + data.length;
        }
        return out;
    }

    private static void putInt(byte[] out, int at, int v) {
        out[at] = (byte) (v >>> 24);
        out[at + 1] = (byte) (v >>> 16);
        out[at + 2] = (byte) (v >>> 8);
        out[at + 3] = (byte) v;
    }

    private static int getInt(byte[] in, int at) throws RecordStoreException {
        if (at > in.length - 4) {
            throw bad();
        }
        return ((in[at] & 0xFF) << 24) | ((in[at + 1] & 0xFF) << 16) | ((in[at + 2] & 0xFF) << 8) | (in[at + 3] & 0xFF);
    }

    private static RecordStoreException bad() {
        return new RecordStoreException("bad store file");
    }

    /**
     * Besides a wrong magic and missing bytes, refuses what no save writes:
     * a negative count or length, and an id below 1, at or above nextId, or
     * repeated, which would let one id name two records.
     */
    private static RecordStore decode(String name, byte[] in) throws RecordStoreException {
        if (in.length < 4 || in[0] != 'V' || in[1] != 'Q' || in[2] != 'R' || in[3] != 'S') {
            throw bad();
        }
        RecordStore store = new RecordStore(name);
        store.nextId = getInt(in, 4);
        store.version = getInt(in, 8);
        store.modified = ((long) getInt(in, 12) << 32) | (getInt(in, 16) & 0xFFFFFFFFL);
        int count = getInt(in, 20);
        if (count < 0) {
            throw bad();
        }
        Hashtable<Integer, Integer> seen = new Hashtable<Integer, Integer>();
        int at = HEADER_BYTES;
        for (int i = 0; i < count; i++) {
            int id = getInt(in, at);
            int length = getInt(in, at + 4);
            at += 8;
            if (length < 0 || length > in.length - at || id < 1 || id >= store.nextId) {
                throw bad();
            }
            Integer key = new Integer(id);
            if (seen.put(key, key) != null) {
                throw bad();
            }
            store.ids.addElement(key);
            store.records.addElement(copyOf(in, at, length));
            at += length;
        }
        return store;
    }
}
