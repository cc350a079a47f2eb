package jt.dispatch;

/**
 * invokeinterface reaches implementations declared in the class, inherited from a superclass,
 * or shared by two interfaces; abstract classes may leave interface methods to subclasses.
 */
public class Interfaces {
    interface Greeter {
        String greet(String who);
    }

    interface Loud extends Greeter {
        String shout();
    }

    interface Named {
        String greet(String who);

        String name();
    }

    static class Plain implements Loud {
        public String greet(String who) {
            return "hello " + who;
        }

        public String shout() {
            return greet("all").toUpperCase();
        }
    }

    static class Polite extends Plain {
        public String greet(String who) {
            return "good day " + who;
        }
    }

    static class HasGreet {
        public String greet(String who) {
            return "inherited greet " + who;
        }
    }

    // Both interfaces are implemented by HasGreet.greet, found in the superclass.
    static class Both extends HasGreet implements Greeter, Named {
        public String name() {
            return "both";
        }
    }

    abstract static class Partial implements Named {
        public String greet(String who) {
            return name() + " greets " + who;
        }
    }

    static class Finished extends Partial {
        public String name() {
            return "finished";
        }
    }

    public static void main(String[] args) {
        Greeter[] greeters = { new Plain(), new Polite(), new Both() };
        for (int i = 0; i < greeters.length; i++) {
            System.out.println(greeters[i].greet("you"));
        }
        // expect: hello you
        // expect: good day you
        // expect: inherited greet you
        Loud loud = new Polite();
        System.out.println(loud.shout()); // expect: GOOD DAY ALL
        Named named = new Both();
        System.out.println(named.name() + ": " + named.greet("me")); // expect: both: inherited greet me
        Named finished = new Finished();
        System.out.println(finished.greet("x")); // expect: finished greets x
        Runnable task = new Runnable() {
            public void run() {
                System.out.println("anonymous run");
            }
        };
        task.run(); // expect: anonymous run
        Object asObject = loud;
        System.out.println(((Greeter) asObject).greet("cast")); // expect: good day cast
    }
}
