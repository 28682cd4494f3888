package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** The models an application reads its entities from. */
public class OVModelGroup extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVModelGroup(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVModelGroup() {
        super();
    }

    public static native Object defaultGroup();

    public static native void setDefaultGroup(Object group);

    public static native Object globalModelGroup();

    public static native void setClassDelegate(Object delegate);

    public static native Object classDelegate();

    public native Object models();

    public native Object modelNames();

    public native Object modelNamed(String name);

    public native Object modelWithPath(String path);

    public native void addModel(Object model);

    /** The model read from path and added (sends addModelWithFile:). */
    public native Object addModelWithPath(String path);

    public native void removeModel(Object model);

    public native Object entityNamed(String name);

    public native Object storedProcedureNamed(String name);

    public native Object fetchSpecificationNamed(String name, String entityName);

    public native Object entityForObject(Object object);

    public native void loadAllModelObjects();

    public native Object delegate();

    public native void setDelegate(Object delegate);

    /** Gives the object store coordinator the group. */
    public static native void setModelGroup(Object group, Object coordinator);

    /** The coordinator's group, the default group for one never given a group. */
    public static native Object modelGroupForObjectStoreCoordinator(Object coordinator);
}
