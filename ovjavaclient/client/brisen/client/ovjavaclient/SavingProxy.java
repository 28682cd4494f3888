package brisen.client.ovjavaclient;

import java.util.List;
import java.util.Map;

import brisen.client.ovaccess.EntityClassDescription;
import brisen.client.ovcontrol.GlobalID;

/**
 * What the client made or changed: the global ID (temporary for a new
 * object), the class description the server sent, one value per client
 * attribute then per to-one (its global ID, or the null object), and the
 * to-many keys' removed and added global IDs.
 */
public final class SavingProxy implements Coding {
    public final GlobalID globalID;
    public final EntityClassDescription classDescription;
    public final List<Object> values;
    public final Map<String, List<Object>> toManyRemoved;
    public final Map<String, List<Object>> toManyAdded;

    public SavingProxy(GlobalID gid, EntityClassDescription description, List<Object> values,
                       Map<String, List<Object>> removed, Map<String, List<Object>> added) {
        this.globalID = gid;
        this.classDescription = description;
        this.values = values;
        this.toManyRemoved = removed;
        this.toManyAdded = added;
    }

    @Override
    public String wireName(ClassMapping mapping) {
        return mapping.name("SavingProxy");
    }

    @Override
    public void encodeWithCoder(ReferenceRecordingCoder coder) {
        coder.encodeObject(globalID);
        coder.encodeObject(classDescription);
        coder.encodeObject(values);
        coder.encodeObject(toManyRemoved);
        coder.encodeObject(toManyAdded);
    }
}
