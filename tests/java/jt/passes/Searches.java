package jt.passes;

/**
 * Linear searches of object arrays by an int field: the loop shape that may run as one step.
 * Found, missed, started anywhere, over nulls, over elements whose field changes between
 * searches, and a null element where the loop does not test for it.
 */
public class Searches {
    static class Entity {
        int id;
        Entity(int id) { this.id = id; }
    }

    static int find(Entity[] a, int key) {
        for (int i = 0; i < a.length; i++) {
            if (a[i].id == key) {
                return i;
            }
        }
        return -1;
    }

    static int findNonNull(Entity[] a, int key) {
        for (int i = 0; i < a.length; i++) {
            if (a[i] != null && a[i].id == key) {
                return i;
            }
        }
        return -1;
    }

    static int from(Entity[] a, int i, int key) {
        for (; i < a.length; i++) {
            if (a[i].id == key) {
                break;
            }
        }
        return i;
    }

    // The same search with the found element used right away.
    static int countMatches(Entity[] a, int key) {
        int n = 0;
        int i = 0;
        while (true) {
            for (; i < a.length; i++) {
                if (a[i].id == key) {
                    break;
                }
            }
            if (i == a.length) {
                return n;
            }
            n++;
            i++;
        }
    }

    public static void main(String[] args) {
        Entity[] a = new Entity[6];
        for (int i = 0; i < a.length; i++) a[i] = new Entity(i * 10);
        System.out.println(find(a, 30) + " " + find(a, 0) + " " + find(a, 50) + " " + find(a, 7)); // expect: 3 0 5 -1
        System.out.println(find(new Entity[0], 1)); // expect: -1
        System.out.println(from(a, 2, 20) + " " + from(a, 3, 20) + " " + from(a, 6, 0)); // expect: 2 6 6
        a[4].id = 30;
        System.out.println(countMatches(a, 30) + " " + find(a, 30) + " " + from(a, 4, 30)); // expect: 2 3 4
        a[3].id = -1;
        System.out.println(find(a, 30) + " " + find(a, -1)); // expect: 4 3

        Entity[] holes = { null, new Entity(5), null, new Entity(9) };
        System.out.println(findNonNull(holes, 9) + " " + findNonNull(holes, 5) + " " + findNonNull(holes, 4)); // expect: 3 1 -1
        try {
            find(holes, 9);
            System.out.println("no exception");
        } catch (NullPointerException e) {
            System.out.println(e.getClass().getName()); // expect: java.lang.NullPointerException
        }
        Entity[] late = { new Entity(1), null };
        System.out.println(find(late, 1)); // expect: 0
        try {
            find(late, 2);
        } catch (NullPointerException e) {
            System.out.println("null at 1"); // expect: null at 1
        }

        int total = 0;
        for (int round = 0; round < 200; round++) total += find(a, (round % 7) * 10);
        System.out.println(total); // expect: 287
    }
}
