package jt.init;

/**
 * Object construction: this(...) chains, then the superclass constructor, then field initialisers
 * and instance blocks in text order, then the constructor body. A virtual call from the superclass
 * constructor already reaches the subclass and sees its fields still at their defaults.
 */
public class InstanceOrder {
    static int log(String what, int value) {
        System.out.println(what);
        return value;
    }

    static int argument(String what) {
        System.out.println("argument " + what);
        return 3;
    }

    static class Base {
        int baseField = log("Base field", 1);

        {
            log("Base block", 0);
        }

        Base() {
            this(0);
            log("Base()", 0);
        }

        Base(int x) {
            log("Base(int) " + x + " baseField=" + baseField, 0);
            describe();
        }

        void describe() {
            log("Base.describe", 0);
        }
    }

    static class Derived extends Base {
        int d = log("Derived field", 5);
        String s = "set";

        {
            log("Derived block d=" + d, 0);
        }

        Derived() {
            super();
            log("Derived() d=" + d + " s=" + s, 0);
        }

        Derived(String why) {
            super(argument(why));
            log("Derived(String)", 0);
        }

        void describe() {
            log("Derived.describe d=" + d + " s=" + s, 0);
        }
    }

    public static void main(String[] args) {
        new Derived();
        // expect: Base field
        // expect: Base block
        // expect: Base(int) 0 baseField=1
        // expect: Derived.describe d=0 s=null
        // expect: Base()
        // expect: Derived field
        // expect: Derived block d=5
        // expect: Derived() d=5 s=set
        System.out.println("--"); // expect: --
        Derived second = new Derived("why");
        // expect: argument why
        // expect: Base field
        // expect: Base block
        // expect: Base(int) 3 baseField=1
        // expect: Derived.describe d=0 s=null
        // expect: Derived field
        // expect: Derived block d=5
        // expect: Derived(String)
        second.describe(); // expect: Derived.describe d=5 s=set
    }
}
