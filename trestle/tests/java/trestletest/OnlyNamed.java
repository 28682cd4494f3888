package trestletest;

/** A plain Java class without a no-argument constructor. */
public class OnlyNamed {
    private final String name;

    public OnlyNamed(String name) {
        this.name = name;
    }

    public String name() {
        return name;
    }
}
