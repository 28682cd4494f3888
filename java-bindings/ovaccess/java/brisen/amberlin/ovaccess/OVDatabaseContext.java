package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.ovcontrol.OVCooperatingObjectStore;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVGlobalID;

/** The object store of one database: channels, fetching, faults, snapshots and saving. */
public class OVDatabaseContext extends OVCooperatingObjectStore {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVDatabaseContext(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithDatabase:. */
    public OVDatabaseContext(OVDatabase database) {
        super(false, 0L);
        initWithDatabase(database);
    }

    private native void initWithDatabase(OVDatabase database);

    public static native Class<?> contextClassToRegister();

    public static native void setContextClassToRegister(Class<?> contextClass);

    private native boolean isObjectLockedWithGlobalIDEditingContextNative(Object globalID, Object editingContext);

    private native boolean isObjectLockedWithGlobalIDNative(Object globalID);

    /** Whether the object of the global ID is locked in this context's database. */
    public boolean isObjectLockedWithGlobalID(OVGlobalID globalID) {
        return isObjectLockedWithGlobalIDNative(globalID);
    }

    /** Whether the object of the global ID is locked for the editing context. */
    public boolean isObjectLockedWithGlobalID(OVGlobalID globalID, OVEditingContext context) {
        return isObjectLockedWithGlobalIDEditingContextNative(globalID, context);
    }
}
