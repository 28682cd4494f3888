package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSRuntime;

/** A global ID made of an entity name and key values. */
public class OVKeyGlobalID extends OVGlobalID {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVKeyGlobalID(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVKeyGlobalID() {
        super();
    }

    /** The global ID of the entity's object with these key values; a null array throws NullPointerException. */
    public static native OVKeyGlobalID globalIDWithEntityName(String entityName, Object[] keys);

    public native Object[] keyValues();

    public native int keyCount();

    public native String entityName();

    public native KSArray keyValuesArray();

    /** Same entity name and pairwise equal key values. */
    public native boolean equals(Object other);

    /** The runtime's hash, its 32 bits as a Java int. */
    public native int hashCode();
}
