package brisen.client.ovjavaclient;

import java.util.List;

import brisen.client.ovaccess.EntityClassDescription;
import brisen.client.ovcontrol.GlobalID;

/**
 * A server object sent in full: its global ID, class description, the
 * values of the client attributes then the to-ones' global IDs (the null
 * object for none), and the to-ones' class descriptions.
 */
public final class CompleteProxy {
    public final GlobalID globalID;
    public final EntityClassDescription classDescription;
    public final List<?> values;
    public final List<?> toOneClassDescriptions;

    private CompleteProxy(GlobalID gid, EntityClassDescription description, List<?> values, List<?> toOnes) {
        this.globalID = gid;
        this.classDescription = description;
        this.values = values;
        this.toOneClassDescriptions = toOnes;
    }

    /** The value of a client attribute or to-one key. */
    public Object valueForKey(String key) {
        int at = classDescription.attributeKeys().indexOf(key);
        if (at < 0) {
            at = classDescription.toOneKeys().indexOf(key);
            if (at >= 0) at += classDescription.attributes.size();
        }
        if (at < 0) throw new IllegalArgumentException("no client key " + key);
        return values.get(at);
    }

    public static CompleteProxy decode(ReferenceRecordingCoder coder) {
        Object gid = coder.decodeObject();
        Object description = coder.decodeObject();
        Object values = coder.decodeObject();
        Object toOnes = coder.decodeObject();
        return new CompleteProxy((GlobalID) gid, (EntityClassDescription) description, (List<?>) values,
                                 (List<?>) toOnes);
    }
}
