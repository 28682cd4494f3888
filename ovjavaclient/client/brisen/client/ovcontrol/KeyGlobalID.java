package brisen.client.ovcontrol;

import java.util.Arrays;

import brisen.client.ovjavaclient.ClassMapping;
import brisen.client.ovjavaclient.ReferenceRecordingCoder;

/**
 * A row's global ID: its entity name and key values. Persistent: sent once
 * in full, then by its number. The body is the name, a 2-byte key count
 * and the keys from the last to the first, as the server writes them.
 */
public class KeyGlobalID implements GlobalID {
    public final String entityName;
    public final Object[] keys;

    public KeyGlobalID(String entityName, Object... keys) {
        this.entityName = entityName;
        this.keys = keys.clone();
    }

    @Override
    public String wireName(ClassMapping mapping) {
        return mapping.name("KeyGlobalID");
    }

    @Override
    public boolean recordsCodingReferences() {
        return true;
    }

    @Override
    public void encodeWithCoder(ReferenceRecordingCoder coder) {
        coder.encodeObject(entityName);
        coder.encodeShort(keys.length);
        for (int i = keys.length; i-- > 0;) coder.encodeObject(keys[i]);
    }

    public static KeyGlobalID decode(ReferenceRecordingCoder coder) {
        String name = (String) coder.decodeObject();
        return new KeyGlobalID(name, decodeKeys(coder));
    }

    static Object[] decodeKeys(ReferenceRecordingCoder coder) {
        int count = coder.decodeShort() & 0xFFFF;
        Object[] keys = new Object[count];
        for (int i = count; i-- > 0;) keys[i] = coder.decodeObject();
        return keys;
    }

    @Override
    public boolean equals(Object other) {
        return other != null && other.getClass() == getClass() && entityName.equals(((KeyGlobalID) other).entityName)
                && Arrays.equals(keys, ((KeyGlobalID) other).keys);
    }

    @Override
    public int hashCode() {
        return entityName.hashCode() * 31 + Arrays.hashCode(keys);
    }

    @Override
    public String toString() {
        return entityName + Arrays.toString(keys);
    }
}
