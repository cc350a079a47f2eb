package java.lang;

/** Base of every enum type. */
public abstract class Enum<E extends Enum<E>> implements Comparable<E> {
    private final String name;
    private final int ordinal;

    protected Enum(String name, int ordinal) {
        this.name = name;
        this.ordinal = ordinal;
    }

    public final String name() {
        return name;
    }

    public final int ordinal() {
        return ordinal;
    }

    public String toString() {
        return name;
    }

    public final boolean equals(Object other) {
        return this == other;
    }

    public final int hashCode() {
        return super.hashCode();
    }

    public final int compareTo(E other) {
        Enum<?> that = other;
        if (getDeclaringClass() != that.getDeclaringClass()) {
            throw new ClassCastException();
        }
        return ordinal - that.ordinal;
    }

    /** A constant with a body is an instance of a subclass; its enum type is that subclass's superclass. */
    public final Class<E> getDeclaringClass() {
        Class<?> c = getClass();
        Class<?> s = c.getSuperclass();
        return (Class<E>) (s == Enum.class ? c : s);
    }

    /** Finds the constant through the enum's own values(), called by reflection. */
    public static <T extends Enum<T>> T valueOf(Class<T> enumType, String name) {
        if (name == null) {
            throw new NullPointerException("Name is null");
        }
        try {
            Object[] constants = (Object[]) enumType.getMethod("values", new Class<?>[0])
                    .invoke(null, new Object[0]);
            for (int i = 0; i < constants.length; i++) {
                Enum<?> constant = (Enum<?>) constants[i];
                if (constant.name.equals(name)) {
                    return (T) constant;
                }
            }
        } catch (Exception e) {
            // Any failure on the way reads as an unknown constant.
        }
        throw new IllegalArgumentException(
                "No enum constant " + enumType.getName().replace('$', '.') + "." + name);
    }
}
