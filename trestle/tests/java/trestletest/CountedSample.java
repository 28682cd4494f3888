package trestletest;

import brisen.amberlin.keelson.KSException;
import brisen.amberlin.keelson.KSSelector;
import brisen.amberlin.keelson._private.KSObrtSelector;

/**
 * A Java subclass of the test library's framework class: its (int)
 * constructor maps to initWithCount:, its count() override adds to what
 * the framework's count answers through super, and its title is set
 * through the runtime from Java.
 */
public class CountedSample extends StubSample {
    public String title = "untitled";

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

    /**
     * Sets the title through the runtime's key-value coding under a native:
     * the name and message of the KSException that came back, or "none".
     */
    public String titleThroughRuntime(Object value) {
        KSSelector takeValue = new KSObrtSelector("takeValue:forKey:");
        try {
            performMethodWithObjects(takeValue, value, "title");
            return "none";
        } catch (KSException e) {
            return e.name() + ": " + e.getMessage();
        }
    }
}
