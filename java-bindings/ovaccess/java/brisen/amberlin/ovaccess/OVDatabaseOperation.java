package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.ovcontrol.OVGlobalID;

/** What a save does to one object. */
public class OVDatabaseOperation extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVDatabaseOperation(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithGlobalID:object:entity:. */
    public OVDatabaseOperation(OVGlobalID globalID, Object objectValue, OVEntity entity) {
        super(false, 0L);
        initWithGlobalID(globalID, objectValue, entity);
    }

    private native void initWithGlobalID(OVGlobalID globalID, Object objectValue, OVEntity entity);
}
