package java.lang.reflect;

/** Arrays of a component class chosen at run time. */
public final class Array {
    /** The class file format allows at most this many dimensions. */
    private static final int MAX_DIMENSIONS = 255;

    private Array() {
    }

    public static native int getLength(Object array) throws IllegalArgumentException;

    private static native Object newArray(Class<?> componentType, int length);

    public static Object newInstance(Class<?> componentType, int length) throws NegativeArraySizeException {
        if (componentType == null) {
            throw new NullPointerException();
        }
        if (length < 0) {
            throw new NegativeArraySizeException(String.valueOf(length));
        }
        return newArray(componentType, length);
    }

    public static Object newInstance(Class<?> componentType, int... dimensions)
            throws IllegalArgumentException, NegativeArraySizeException {
        if (componentType == null || dimensions == null) {
            throw new NullPointerException();
        }
        int depth = dimensions.length;
        if (depth == 0 || depth > MAX_DIMENSIONS) {
            throw new IllegalArgumentException("Bad dimensions: " + depth);
        }
        for (int i = 0; i < depth; i++) {
            if (dimensions[i] < 0) {
                throw new NegativeArraySizeException(String.valueOf(dimensions[i]));
            }
        }
        // levelTypes[k] is the component class of the arrays at level k; the
        // innermost level holds componentType itself.
        Class<?>[] levelTypes = new Class<?>[depth];
        levelTypes[depth - 1] = componentType;
        for (int k = depth - 2; k >= 0; k--) {
            levelTypes[k] = newArray(levelTypes[k + 1], 0).getClass();
        }
        return build(levelTypes, dimensions, 0);
    }

    private static Object build(Class<?>[] levelTypes, int[] dimensions, int level) {
        Object array = newArray(levelTypes[level], dimensions[level]);
        if (level + 1 < dimensions.length) {
            Object[] outer = (Object[]) array;
            for (int i = 0; i < outer.length; i++) {
                outer[i] = build(levelTypes, dimensions, level + 1);
            }
        }
        return array;
    }
}
