package jb;

// Instance and static field reads and writes.
public class Fields {
    int x, y;
    long z;
    static int counter;

    public static void main(String[] args) {
        Fields p = new Fields();
        for (int i = 0; i < 84000000; i++) {
            p.x += i;
            p.y = p.x ^ p.y;
            p.z += p.y;
            counter += p.x & 1;
        }
        System.out.println(p.x + " " + p.y + " " + p.z + " " + counter);
    }
}
