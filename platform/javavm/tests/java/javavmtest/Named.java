package javavmtest;

public interface Named {
    String name();
}
