package trestletest;

/** A Java subclass of a Java subclass of the framework class. */
public class RecountedSample extends CountedSample {
    public RecountedSample(int count) {
        super(count);
    }

    @Override
    public int count() {
        return super.count() + 1;
    }
}
