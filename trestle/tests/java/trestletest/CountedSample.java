package trestletest;

/**
 * A Java subclass of the test library's framework class: its (int)
 * constructor maps to initWithCount:, and its count() override adds to
 * what the framework's count answers through super.
 */
public class CountedSample extends StubSample {
    public CountedSample(int count) {
        super(count);
    }

    @Override
    public int count() {
        return super.count() + 1000;
    }

    public String label() {
        return "counted";
    }
}
