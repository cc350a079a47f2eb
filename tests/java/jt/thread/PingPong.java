package jt.thread;

/** Two threads take turns through wait / notifyAll on a shared monitor; the turn variable fixes the order. */
public class PingPong {
    static final Object table = new Object();
    static int turn;

    static Thread player(final String name, final int mine) {
        return new Thread(new Runnable() {
            public void run() {
                for (int round = 1; round <= 3; round++) {
                    synchronized (table) {
                        while (turn != mine) {
                            try {
                                table.wait();
                            } catch (InterruptedException e) {
                                return;
                            }
                        }
                        System.out.println(name + " " + round);
                        turn = 1 - mine;
                        table.notifyAll();
                    }
                }
            }
        });
    }

    public static void main(String[] args) throws InterruptedException {
        Thread pong = player("pong", 1);
        Thread ping = player("ping", 0);
        pong.start();
        ping.start();
        ping.join();
        pong.join();
        System.out.println("done");
        // expect: ping 1
        // expect: pong 1
        // expect: ping 2
        // expect: pong 2
        // expect: ping 3
        // expect: pong 3
        // expect: done
    }
}
