package jt.util;

import java.util.Stack;

/** Stack pushes and pops at the end of its Vector; search counts from the top; empty stacks throw. */
public class StackOps {
    public static void main(String[] args) {
        Stack s = new Stack();
        System.out.println(s.empty() + " " + s.push("a") + " " + s.push("b") + " " + s.push("c")); // expect: true a b c
        System.out.println(s + " " + s.peek() + " " + s.size()); // expect: [a, b, c] c 3
        s.push("a");
        System.out.println(s.search("a") + " " + s.search("b") + " " + s.search("c") + " " + s.search("z")); // expect: 1 3 2 -1
        System.out.println(s.pop() + " " + s.pop() + " " + s.pop() + " " + s.pop() + " " + s.empty()); // expect: a c b a true
        try {
            s.pop();
        } catch (RuntimeException e) {
            System.out.println("pop " + e.getClass().getName()); // expect: pop java.util.EmptyStackException
        }
        try {
            s.peek();
        } catch (RuntimeException e) {
            System.out.println("peek " + e.getClass().getName()); // expect: peek java.util.EmptyStackException
        }
        s.push(null);
        System.out.println(s.peek() + " " + s.search(null)); // expect: null 1
    }
}
