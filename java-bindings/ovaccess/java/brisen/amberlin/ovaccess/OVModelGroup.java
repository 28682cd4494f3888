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

    /** Gives the object store coordinator the model group. */
    public static native void setModelGroup(Object modelGroup, Object coordinator);

    /** The coordinator's model group (the default group for one never given a group). */
    public static native Object modelGroupForObjectStoreCoordinator(Object coordinator);
}
