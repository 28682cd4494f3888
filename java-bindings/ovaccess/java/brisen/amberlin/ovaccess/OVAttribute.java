package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.keelson.KSSelector;

/** An attribute of an entity or a stored procedure. */
public class OVAttribute extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVAttribute(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithPropertyList:owner:. */
    public OVAttribute(KSDictionary propertyList, Object owner) {
        super(false, 0L);
        initWithPropertyList(propertyList, owner);
    }

    private native void initWithPropertyList(KSDictionary propertyList, Object owner);

    public native KSSelector valueFactoryMethod();

    /** The object's archive data, as the attribute's archiving value class stores it. */
    public static native Object archiveDataForObject(Object object);

    /** Throws OVValidation.Exception when the attribute may not take the name. */
    public native void validateName(String name);

    /** The value as it would be saved (converted to the value class), or OVValidation.Exception thrown. */
    public native Object validateValue(Object value);
}
