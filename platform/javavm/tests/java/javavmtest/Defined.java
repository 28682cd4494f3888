package javavmtest;

/** Defined from its class-file bytes by the test, never loaded by name first. */
public class Defined {
    public static int answer() {
        return 42;
    }
}
