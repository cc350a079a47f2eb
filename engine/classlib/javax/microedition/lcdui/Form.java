package javax.microedition.lcdui;

import java.util.Vector;

/**
 * A screen of items. An item is in at most one form, once: its owner field names the form
 * while it is in items and is null otherwise. The focus (focusItem, focusElem) is kept by the
 * screen painter and Display.setCurrentItem; a deleted item may stay focused until the next
 * publication repairs the focus. Every change of items or owners holds one lock shared by all
 * forms, and nothing is called out of it.
 */
public class Form extends Screen {
    /** Guards the items of every form and the owners of every item, so that two forms cannot both take one item. */
    private static final Object OWNERS = new Object();

    final Vector<Item> items = new Vector<Item>();
    ItemStateListener itemListener;
    Item focusItem;
    int focusElem = -1;

    public Form(String title) {
        this.title = title;
    }

    public Form(String title, Item[] items) {
        this.title = title;
        if (items == null) return;
        for (int i = 0; i < items.length; i++) append(items[i]);
    }

    public int append(Item item) {
        int at = put(true, 0, item);
        Display.changed(this);
        return at;
    }

    public int append(String str) {
        if (str == null) throw new NullPointerException();
        return append(new StringItem(null, str));
    }

    public int append(Image img) {
        if (img == null) throw new NullPointerException();
        return append(new ImageItem(null, img, Item.LAYOUT_DEFAULT, null));
    }

    public void insert(int itemNum, Item item) {
        put(false, itemNum, item);
        Display.changed(this);
    }

    /** Puts the item in at itemNum, or at the end; returns where it went. */
    private int put(boolean atEnd, int itemNum, Item item) {
        if (item == null) throw new NullPointerException();
        synchronized (OWNERS) {
            if (item.owner != null) throw new IllegalStateException();
            int at = atEnd ? items.size() : itemNum;
            if (at < 0 || at > items.size()) throw new IndexOutOfBoundsException();
            items.insertElementAt(item, at);
            item.owner = this;
            return at;
        }
    }

    public void delete(int itemNum) {
        synchronized (OWNERS) {
            check(itemNum);
            Item gone = items.elementAt(itemNum);
            items.removeElementAt(itemNum);
            gone.owner = null;
        }
        Display.changed(this);
    }

    public void deleteAll() {
        synchronized (OWNERS) {
            for (int i = 0; i < items.size(); i++) items.elementAt(i).owner = null;
            items.removeAllElements();
            focusItem = null;
            focusElem = -1;
            scroll = 0;
        }
        Display.changed(this);
    }

    /**
     * Putting back the item already at itemNum changes nothing; an item anywhere else in this
     * form is refused like one of another form, so no item is ever in a form twice.
     */
    public void set(int itemNum, Item item) {
        if (item == null) throw new NullPointerException();
        synchronized (OWNERS) {
            check(itemNum);
            Item old = items.elementAt(itemNum);
            if (old == item) return;
            if (item.owner != null) throw new IllegalStateException();
            items.setElementAt(item, itemNum);
            old.owner = null;
            item.owner = this;
        }
        Display.changed(this);
    }

    public Item get(int itemNum) {
        synchronized (OWNERS) {
            check(itemNum);
            return items.elementAt(itemNum);
        }
    }

    public int size() { return items.size(); }

    public void setItemStateListener(ItemStateListener iListener) { itemListener = iListener; }

    private void check(int itemNum) {
        if (itemNum < 0 || itemNum >= items.size()) throw new IndexOutOfBoundsException();
    }
}
