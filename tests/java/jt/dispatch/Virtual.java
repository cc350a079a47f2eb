package jt.dispatch;

/**
 * Virtual calls pick the most derived override, super calls pick the superclass's version
 * (whose own virtual calls dispatch again), static methods and fields are chosen by the static type.
 */
public class Virtual {
    abstract static class Animal {
        String kind = "animal";

        abstract String sound();

        String name() {
            return "animal";
        }

        String describe() {
            return name() + " says " + sound();
        }

        static String category() {
            return "Animal.category";
        }
    }

    static class Dog extends Animal {
        String kind = "dog";

        String sound() {
            return "woof";
        }

        String name() {
            return "dog";
        }

        static String category() {
            return "Dog.category";
        }
    }

    static class Puppy extends Dog {
        String sound() {
            return "yip";
        }

        String describe() {
            return "small " + super.describe();
        }

        String parentSound() {
            return super.sound();
        }
    }

    static class Cat extends Animal {
        String sound() {
            return "meow";
        }
    }

    public static void main(String[] args) {
        Animal[] animals = { new Dog(), new Puppy(), new Cat() };
        for (int i = 0; i < animals.length; i++) {
            System.out.println(animals[i].describe());
        }
        // expect: dog says woof
        // expect: small dog says yip
        // expect: animal says meow
        Puppy puppy = new Puppy();
        System.out.println(puppy.parentSound()); // expect: woof
        Animal asAnimal = puppy;
        Dog asDog = puppy;
        System.out.println(asAnimal.kind + " " + asDog.kind); // expect: animal dog
        System.out.println(Animal.category() + " " + Dog.category() + " " + Puppy.category()); // expect: Animal.category Dog.category Dog.category
        System.out.println(asAnimal.toString().equals(puppy.toString())); // expect: true
        System.out.println(new PackageBase().callHidden(new jt.dispatch.other.OtherPackageSub())); // expect: PackageBase.hidden PackageBase.open=OtherPackageSub.open
    }
}
