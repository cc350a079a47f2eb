package jt.dispatch;

/** Private methods are never overridden; inner classes reach their outer class's private members. */
public class PrivateMethods {
    private int secret = 7;

    private static String staticSecret() {
        return "static secret";
    }

    static class P {
        private String who() {
            return "P";
        }

        String call() {
            return who();
        }

        String callOn(P other) {
            return other.who();
        }
    }

    static class Q extends P {
        String who() {
            return "Q";
        }
    }

    static class R extends Q {
        String viaSuper() {
            return super.who() + " " + super.call();
        }
    }

    Inner makeInner() {
        return new Inner();
    }

    class Inner {
        int peek() {
            return secret * 2;
        }

        void poke() {
            secret = 100;
        }
    }

    public static void main(String[] args) {
        Q q = new Q();
        System.out.println(q.call() + " " + q.who()); // expect: P Q
        System.out.println(new P().callOn(q)); // expect: P
        System.out.println(new R().viaSuper()); // expect: Q P
        PrivateMethods outer = new PrivateMethods();
        Inner inner = outer.makeInner();
        System.out.println(inner.peek()); // expect: 14
        inner.poke();
        System.out.println(outer.secret + " " + staticSecret()); // expect: 100 static secret
    }
}
