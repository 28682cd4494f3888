package brisen.client.ovcontrol;

import brisen.client.ovjavaclient.ClassMapping;
import brisen.client.ovjavaclient.Coding;
import brisen.client.ovjavaclient.ReferenceRecordingCoder;

/** key, operator selector name ("isEqualTo:", "isLessThan:"), value. */
public final class KeyValueQualifier implements Coding {
    public final String key;
    public final String selectorName;
    public final Object value;

    public KeyValueQualifier(String key, String selectorName, Object value) {
        this.key = key;
        this.selectorName = selectorName;
        this.value = value;
    }

    @Override
    public String wireName(ClassMapping mapping) {
        return mapping.name("KeyValueQualifier");
    }

    @Override
    public void encodeWithCoder(ReferenceRecordingCoder coder) {
        coder.encodeObject(key);
        coder.encodeObject(selectorName);
        coder.encodeObject(value);
    }
}
