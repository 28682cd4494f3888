package trestlebench;

import brisen.amberlin.keelson.KSObject;

/**
 * The Java loops of bench/trestle_stubs.cpp: one calls a generated native,
 * the other a plain JNI native doing the same work.
 */
public class StubLoop extends KSObject {
    protected StubLoop(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public native int generatedCount();

    public native int plainCount();

    public static int loopGenerated(StubLoop target, int calls) {
        int sum = 0;
        for (int i = 0; i < calls; ++i) {
            sum += target.generatedCount();
        }
        return sum;
    }

    public static int loopPlain(StubLoop target, int calls) {
        int sum = 0;
        for (int i = 0; i < calls; ++i) {
            sum += target.plainCount();
        }
        return sum;
    }
}
