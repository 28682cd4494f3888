package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A relationship of an entity to another. */
public class OVRelationship extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVRelationship(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithPropertyList:owner:. */
    public OVRelationship(KSDictionary propertyList, Object owner) {
        super(false, 0L);
        initWithPropertyList(propertyList, owner);
    }

    private native void initWithPropertyList(KSDictionary propertyList, Object owner);

    /** The value as it would be saved, or OVValidation.Exception thrown. */
    public native Object validateValue(Object value);

    /** Throws OVValidation.Exception when the relationship may not take the name. */
    public native void validateName(String name);
}
