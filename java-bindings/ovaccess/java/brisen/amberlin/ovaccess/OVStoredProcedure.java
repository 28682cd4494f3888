package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A stored procedure of a model. */
public class OVStoredProcedure extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVStoredProcedure(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithPropertyList:owner:. */
    public OVStoredProcedure(KSDictionary propertyList, Object owner) {
        super(false, 0L);
        initWithPropertyList(propertyList, owner);
    }

    /** A new runtime object, sent initWithName:. */
    public OVStoredProcedure(String name) {
        super(false, 0L);
        initWithName(name);
    }

    private native void initWithPropertyList(KSDictionary propertyList, Object owner);

    private native void initWithName(String name);

    public native String name();

    public native String externalName();

    public native Object model();

    public native Object arguments();

    public native Object userInfo();

    public native void setName(String name);

    public native void setExternalName(String name);

    public native void setArguments(Object arguments);

    public native void setUserInfo(Object userInfo);

    public native void beautifyName();

    public native void awakeWithPropertyList(Object propertyList);

    public native void encodeIntoPropertyList(Object propertyList);
}
