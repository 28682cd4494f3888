package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVKeyGlobalID;

/** The handler of a to-one fault: fetches the object of a global ID. */
public class OVAccessFaultHandler extends OVAccessGenericFaultHandler {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVAccessFaultHandler(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithGlobalID:databaseContext:editingContext:. */
    public OVAccessFaultHandler(OVKeyGlobalID globalID, OVDatabaseContext databaseContext, OVEditingContext editingContext) {
        super(false, 0L);
        initWithGlobalID(globalID, databaseContext, editingContext);
    }

    private native void initWithGlobalID(OVKeyGlobalID globalID, OVDatabaseContext databaseContext, OVEditingContext editingContext);

    public native Object globalID();

    public native Object databaseContext();

    public native Object editingContext();

    public native void completeInitializationOfObject(Object objectValue);
}
