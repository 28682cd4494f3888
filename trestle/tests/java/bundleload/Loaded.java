package bundleload;

/** The class of the jar a loaded bundle's information declares. */
public class Loaded {
    public Loaded() {
    }

    public int answer() {
        return 42;
    }
}
