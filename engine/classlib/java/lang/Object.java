package java.lang;

public class Object {
    public Object() {}
}
