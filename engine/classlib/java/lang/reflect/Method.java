package java.lang.reflect;

/**
 * A method found by Class.getMethod. The machine makes these objects and fills
 * their fields without running a constructor; slot is the method's index in
 * its declaring class, retKind the first character of its return type (L for
 * every reference type).
 */
public final class Method extends AccessibleObject {
    private Class<?> clazz;
    private int slot;
    private String name;
    private int modifiers;
    private char retKind;
    private String descriptor;

    private Method() {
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

    /** Exceptions of the invoked method reach the caller as they are, without wrapping. */
    public Object invoke(Object target, Object... args)
            throws IllegalAccessException, IllegalArgumentException, InvocationTargetException {
        if (args == null) {
            args = new Object[0];
        }
        switch (retKind) {
            case 'V':
                invokeV(target, args);
                return null;
            case 'Z':
                return invokeI(target, args) != 0 ? Boolean.TRUE : Boolean.FALSE;
            case 'B':
                return new Byte((byte) invokeI(target, args));
            case 'C':
                return new Character((char) invokeI(target, args));
            case 'S':
                return new Short((short) invokeI(target, args));
            case 'I':
                return new Integer(invokeI(target, args));
            case 'J':
                return new Long(invokeJ(target, args));
            case 'F':
                return new Float(invokeF(target, args));
            case 'D':
                return new Double(invokeD(target, args));
            default:
                return invokeL(target, args);
        }
    }

    private native void invokeV(Object target, Object[] args);

    private native int invokeI(Object target, Object[] args);

    private native long invokeJ(Object target, Object[] args);

    private native float invokeF(Object target, Object[] args);

    private native double invokeD(Object target, Object[] args);

    private native Object invokeL(Object target, Object[] args);

    public boolean equals(Object other) {
        if (!(other instanceof Method)) {
            return false;
        }
        Method m = (Method) other;
        return clazz == m.clazz && slot == m.slot;
    }

    public int hashCode() {
        return clazz.getName().hashCode() ^ name.hashCode();
    }

    public String toString() {
        String mods = Modifier.toString(modifiers);
        return (mods.length() > 0 ? mods + " " : "") + clazz.getName() + "." + name + descriptor;
    }
}
