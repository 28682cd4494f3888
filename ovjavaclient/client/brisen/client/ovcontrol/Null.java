package brisen.client.ovcontrol;

import brisen.client.ovjavaclient.ClassMapping;
import brisen.client.ovjavaclient.Coding;
import brisen.client.ovjavaclient.ReferenceRecordingCoder;

/** The null object, which stands for nil where a collection cannot hold nil; its body is empty. */
public final class Null implements Coding {
    public static final Null NULL = new Null();

    private Null() {
    }

    @Override
    public String wireName(ClassMapping mapping) {
        return mapping.name("Null");
    }

    @Override
    public void encodeWithCoder(ReferenceRecordingCoder coder) {
    }

    @Override
    public String toString() {
        return "<null>";
    }
}
