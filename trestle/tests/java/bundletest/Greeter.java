package bundletest;

/** The class of the test bundle's jar, never on the machine's own class path. */
public class Greeter {
    public Greeter() {
    }

    public String greeting() {
        return "hello from the bundle";
    }
}
