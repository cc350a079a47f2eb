package java.lang.reflect;

/**
 * A declared field, made and filled by the machine without a constructor; slot
 * is the field's index among its class's declared fields. Fields can be read,
 * not set.
 */
public final class Field extends AccessibleObject {
    private Class<?> clazz;
    private int slot;
    private String name;
    private int modifiers;
    private String descriptor;

    private Field() {
    }

    public Class<?> getDeclaringClass() {
        return clazz;
    }

    public String getName() {
        return name;
    }

    public int getModifiers() {
        return modifiers;
    }

    /** The value of the field, primitives boxed. */
    public native Object get(Object object) throws IllegalArgumentException, IllegalAccessException;

    public int getInt(Object object) throws IllegalArgumentException, IllegalAccessException {
        Object v = get(object);
        if (v instanceof Integer) {
            return ((Integer) v).intValue();
        }
        if (v instanceof Short) {
            return ((Short) v).shortValue();
        }
        if (v instanceof Byte) {
            return ((Byte) v).byteValue();
        }
        if (v instanceof Character) {
            return ((Character) v).charValue();
        }
        throw new IllegalArgumentException("not an int field: " + name);
    }

    public long getLong(Object object) throws IllegalArgumentException, IllegalAccessException {
        Object v = get(object);
        if (v instanceof Long) {
            return ((Long) v).longValue();
        }
        return getInt(object);
    }

    public boolean getBoolean(Object object) throws IllegalArgumentException, IllegalAccessException {
        Object v = get(object);
        if (v instanceof Boolean) {
            return ((Boolean) v).booleanValue();
        }
        throw new IllegalArgumentException("not a boolean field: " + name);
    }

    public short getShort(Object object) throws IllegalArgumentException, IllegalAccessException {
        Object v = get(object);
        if (v instanceof Short) {
            return ((Short) v).shortValue();
        }
        if (v instanceof Byte) {
            return ((Byte) v).byteValue();
        }
        throw new IllegalArgumentException("not a short field: " + name);
    }

    public byte getByte(Object object) throws IllegalArgumentException, IllegalAccessException {
        Object v = get(object);
        if (v instanceof Byte) {
            return ((Byte) v).byteValue();
        }
        throw new IllegalArgumentException("not a byte field: " + name);
    }

    public char getChar(Object object) throws IllegalArgumentException, IllegalAccessException {
        Object v = get(object);
        if (v instanceof Character) {
            return ((Character) v).charValue();
        }
        throw new IllegalArgumentException("not a char field: " + name);
    }

    public float getFloat(Object object) throws IllegalArgumentException, IllegalAccessException {
        Object v = get(object);
        if (v instanceof Float) {
            return ((Float) v).floatValue();
        }
        return getLong(object);
    }

    public double getDouble(Object object) throws IllegalArgumentException, IllegalAccessException {
        Object v = get(object);
        if (v instanceof Double) {
            return ((Double) v).doubleValue();
        }
        if (v instanceof Float) {
            return ((Float) v).floatValue();
        }
        return getLong(object);
    }

    public boolean equals(Object other) {
        if (!(other instanceof Field)) {
            return false;
        }
        Field f = (Field) other;
        return clazz == f.clazz && slot == f.slot;
    }

    public int hashCode() {
        return clazz.getName().hashCode() ^ name.hashCode();
    }

    public String toString() {
        String mods = Modifier.toString(modifiers);
        return (mods.length() > 0 ? mods + " " : "") + descriptor + " " + clazz.getName() + "." + name;
    }
}
