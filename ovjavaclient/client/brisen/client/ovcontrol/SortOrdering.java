package brisen.client.ovcontrol;

import brisen.client.ovjavaclient.ClassMapping;
import brisen.client.ovjavaclient.Coding;
import brisen.client.ovjavaclient.ReferenceRecordingCoder;

/** A key and the comparison's selector name ("compareAscending:"). */
public final class SortOrdering implements Coding {
    public final String key;
    public final String selectorName;

    public SortOrdering(String key, String selectorName) {
        this.key = key;
        this.selectorName = selectorName;
    }

    @Override
    public String wireName(ClassMapping mapping) {
        return mapping.name("SortOrdering");
    }

    @Override
    public void encodeWithCoder(ReferenceRecordingCoder coder) {
        coder.encodeObject(key);
        coder.encodeObject(selectorName);
    }
}
