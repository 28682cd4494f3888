package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** An entity of a model: its attributes, relationships and the class of its objects. */
public class OVEntity extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVEntity(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithPropertyList:owner:. */
    public OVEntity(KSDictionary propertyList, Object owner) {
        super(false, 0L);
        initWithPropertyList(propertyList, owner);
    }

    private native void initWithPropertyList(KSDictionary propertyList, Object owner);

    public native int maxNumberOfInstancesToBatchFetch();

    public native Object attributeNamed(String name);

    public native void addAttribute(Object attribute);

    public native void setMaxNumberOfInstancesToBatchFetch(int count);

    public static native String nameForExternalName(String name, String separator, boolean initialCaps);

    public static native String externalNameForInternalName(String name, String separator, boolean useAllCaps);

    /** The qualifier rewritten on the entity's schema, this entity as its root. */
    public native Object schemaBasedQualifier(Object qualifier);
}
