package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVKeyGlobalID;

/** The handler of a to-many fault: fetches the destination objects of a relationship. */
public class OVAccessArrayFaultHandler extends OVAccessGenericFaultHandler {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVAccessArrayFaultHandler(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithSourceGlobalID:relationshipName:databaseContext:editingContext:. */
    public OVAccessArrayFaultHandler(OVKeyGlobalID sourceGlobalID, String relationshipName, OVDatabaseContext databaseContext, OVEditingContext editingContext) {
        super(false, 0L);
        initWithSourceGlobalID(sourceGlobalID, relationshipName, databaseContext, editingContext);
    }

    private native void initWithSourceGlobalID(OVKeyGlobalID sourceGlobalID, String relationshipName, OVDatabaseContext databaseContext, OVEditingContext editingContext);

    public native Object sourceGlobalID();

    public native String relationshipName();

    public native Object databaseContext();

    public native Object editingContext();

    public native void completeInitializationOfObject(Object objectValue);
}
