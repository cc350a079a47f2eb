package java.util;

/**
 * Collection helpers. The library carries no wrapper classes: emptyList
 * returns a new empty ArrayList, and synchronizedList and
 * synchronizedCollection return their argument unchanged.
 */
public final class Collections {
    private Collections() {
    }

    public static <T> boolean addAll(Collection<? super T> c, T... elements) {
        boolean changed = false;
        for (int i = 0; i < elements.length; i++) {
            if (c.add(elements[i])) {
                changed = true;
            }
        }
        return changed;
    }

    public static void reverse(List<?> list) {
        List<Object> l = (List<Object>) list;
        for (int i = 0, j = l.size() - 1; i < j; i++, j--) {
            l.set(i, l.set(j, l.get(i)));
        }
    }

    public static void swap(List<?> list, int i, int j) {
        List<Object> l = (List<Object>) list;
        l.set(i, l.set(j, l.get(i)));
    }

    /** Sorts a copy of the elements with Arrays.sort (stable) and writes them back in order. */
    public static <T extends Comparable<? super T>> void sort(List<T> list) {
        Object[] a = list.toArray();
        Arrays.sort(a);
        List<Object> l = (List<Object>) (List<?>) list;
        for (int i = 0; i < a.length; i++) {
            l.set(i, a[i]);
        }
    }

    public static <T> List<T> emptyList() {
        return new ArrayList<T>(0);
    }

    public static <T> List<T> synchronizedList(List<T> list) {
        return Objects.requireNonNull(list);
    }

    public static <T> Collection<T> synchronizedCollection(Collection<T> c) {
        return Objects.requireNonNull(c);
    }
}
