package javavmtest;

/** A small hierarchy for the reflection tables. */
public class Shape implements Named {
    public static int made;
    protected int sides;
    private int secret;

    public String name() {
        return "shape";
    }

    public int sides() {
        return sides;
    }

    private int hidden() {
        return secret;
    }

    public static Shape make() {
        made++;
        return new Shape();
    }
}
