package java.lang;

import java.io.ByteArrayInputStream;
import java.io.InputStream;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;

/**
 * The mirror of a loaded class. Its one field is the index of the class in the
 * machine's class table; the machine makes the mirrors, so the constructor is
 * never run.
 */
public final class Class<T> {
    private int vmClass;

    private Class() {
    }

    public native String getName();

    public static native Class<?> forName(String name) throws ClassNotFoundException;

    public native T newInstance() throws InstantiationException, IllegalAccessException;

    public native boolean isInstance(Object object);

    public native boolean isAssignableFrom(Class<?> other);

    public native boolean isInterface();

    public native boolean isArray();

    public native Class<?> getComponentType();

    public native Class<? super T> getSuperclass();

    /** Reads a resource of the game jar; null when there is none. */
    private static native byte[] getResourceBytes(String name);

    private native Method getMethod0(String name, Class<?>[] parameterTypes, boolean publicOnly);

    private native Field[] getDeclaredFields0();

    /** Used by the box classes to fill their TYPE fields. */
    static native Class<?> getPrimitiveClass(String name);

    public Method getMethod(String name, Class<?>... parameterTypes) throws NoSuchMethodException {
        return findMethod(name, parameterTypes, true);
    }

    public Method getDeclaredMethod(String name, Class<?>... parameterTypes) throws NoSuchMethodException {
        return findMethod(name, parameterTypes, false);
    }

    private Method findMethod(String name, Class<?>[] parameterTypes, boolean publicOnly)
            throws NoSuchMethodException {
        if (parameterTypes == null) {
            parameterTypes = new Class<?>[0];
        }
        Method method = getMethod0(name, parameterTypes, publicOnly);
        if (method == null) {
            throw new NoSuchMethodException(getName() + "." + name + argumentList(parameterTypes));
        }
        return method;
    }

    private static String argumentList(Class<?>[] types) {
        StringBuilder text = new StringBuilder("(");
        for (int i = 0; i < types.length; i++) {
            if (i > 0) {
                text.append(", ");
            }
            text.append(types[i] == null ? "null" : types[i].getName());
        }
        return text.append(')').toString();
    }

    public Field[] getDeclaredFields() {
        return getDeclaredFields0();
    }

    public Field getDeclaredField(String name) throws NoSuchFieldException {
        if (name == null) {
            throw new NullPointerException();
        }
        Field[] fields = getDeclaredFields0();
        for (int i = 0; i < fields.length; i++) {
            if (fields[i].getName().equals(name)) {
                return fields[i];
            }
        }
        throw new NoSuchFieldException(name);
    }

    /** Public fields of this class and its superclasses; interfaces are not searched. */
    public Field getField(String name) throws NoSuchFieldException {
        if (name == null) {
            throw new NullPointerException();
        }
        for (Class<?> c = this; c != null; c = c.getSuperclass()) {
            Field[] fields = c.getDeclaredFields0();
            for (int i = 0; i < fields.length; i++) {
                Field f = fields[i];
                if ((f.getModifiers() & Modifier.PUBLIC) != 0 && f.getName().equals(name)) {
                    return f;
                }
            }
        }
        throw new NoSuchFieldException(name);
    }

    public String getSimpleName() {
        if (isArray()) {
            return getComponentType().getSimpleName() + "[]";
        }
        String name = getName();
        name = name.substring(name.lastIndexOf('.') + 1);
        return name.substring(name.lastIndexOf('$') + 1);
    }

    public boolean isPrimitive() {
        if (isArray()) {
            return false;
        }
        String n = getName();
        return n.equals("int") || n.equals("boolean") || n.equals("byte") || n.equals("char")
                || n.equals("short") || n.equals("long") || n.equals("float") || n.equals("double")
                || n.equals("void");
    }

    /** Resources are looked up in the game jar, relative to this class's package. */
    public InputStream getResourceAsStream(String name) {
        if (name == null) {
            return null;
        }
        if (name.startsWith("/")) {
            name = name.substring(1);
        } else {
            String className = getName();
            int dot = className.lastIndexOf('.');
            if (dot >= 0) {
                name = className.substring(0, dot).replace('.', '/') + "/" + name;
            }
        }
        byte[] bytes = getResourceBytes(name);
        return bytes == null ? null : new ByteArrayInputStream(bytes);
    }

    public String toString() {
        if (isInterface()) {
            return "interface " + getName();
        }
        if (isPrimitive()) {
            return getName();
        }
        return "class " + getName();
    }
}
