package brisen.client.ovcontrol;

import java.util.Objects;

import brisen.client.ovjavaclient.ClassMapping;
import brisen.client.ovjavaclient.ReferenceRecordingCoder;

/**
 * The global ID of a row of an entity with a parent: the root entity's
 * name and keys, then the entity's own name and the best one known.
 */
public final class KeySubclassGlobalID extends KeyGlobalID {
    public final String subEntityName;
    public final String bestEntityName;

    public KeySubclassGlobalID(String entityName, String subEntityName, String bestEntityName, Object... keys) {
        super(entityName, keys);
        this.subEntityName = subEntityName;
        this.bestEntityName = bestEntityName;
    }

    @Override
    public String wireName(ClassMapping mapping) {
        return mapping.name("KeySubclassGlobalID");
    }

    @Override
    public void encodeWithCoder(ReferenceRecordingCoder coder) {
        super.encodeWithCoder(coder);
        coder.encodeObject(subEntityName);
        coder.encodeObject(bestEntityName);
    }

    public static KeySubclassGlobalID decode(ReferenceRecordingCoder coder) {
        String name = (String) coder.decodeObject();
        Object[] keys = decodeKeys(coder);
        String sub = (String) coder.decodeObject();
        String best = (String) coder.decodeObject();
        return new KeySubclassGlobalID(name, sub, best, keys);
    }

    @Override
    public boolean equals(Object other) {
        return super.equals(other) && Objects.equals(subEntityName, ((KeySubclassGlobalID) other).subEntityName);
    }

    @Override
    public int hashCode() {
        return super.hashCode();
    }

    @Override
    public String toString() {
        return subEntityName + ":" + super.toString();
    }
}
