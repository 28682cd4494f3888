package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.ovcontrol.OVCooperatingObjectStore;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVFetchSpecification;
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

    public static native Object registeredDatabaseContextForModel(Object model, Object editingContext);

    public static native Object forceConnectionWithModel(Object model, Object overrides, Object editingContext);

    public static native Class<?> contextClassToRegister();

    public static native void setContextClassToRegister(Class<?> contextClass);

    public native boolean hasBusyChannels();

    public native void setUpdateStrategy(int strategy);

    public native int updateStrategy();

    public native boolean ownsGlobalID(Object globalID);

    public native boolean ownsObject(Object objectValue);

    public native boolean handlesFetchSpecification(Object fetchSpecification);

    public native Object arrayFaultWithSourceGlobalID(Object globalID, String relationshipName, Object editingContext);

    public native Object objectsForSourceGlobalID(Object globalID, String relationshipName, Object editingContext);

    private native Object objectsWithFetchSpecificationEditingContextNative(Object fetchSpecification, Object editingContext);

    private native boolean isObjectLockedWithGlobalIDEditingContextNative(Object globalID, Object editingContext);

    private native boolean isObjectLockedWithGlobalIDNative(Object globalID);

    private native Object faultForRawRowEntityNamedEditingContextNative(Object row, String entityName, Object editingContext);

    public native void editingContextDidForgetObjectWithGlobalID(Object editingContext, Object globalID);

    public native void recordSnapshotForGlobalID(Object snapshot, Object globalID);

    public native void recordSnapshotForSourceGlobalID(Object snapshot, Object sourceGlobalID, String relationshipName);

    public native Object snapshotForSourceGlobalID(Object sourceGlobalID, String relationshipName);

    public native Object localSnapshotForSourceGlobalID(Object sourceGlobalID, String relationshipName);

    public native Object registeredChannels();

    public native Object availableChannel();

    public native Object database();

    public native Object coordinator();

    public native Object adaptorContext();

    public native Object delegate();

    public native Object snapshotForGlobalID(Object globalID);

    public native Object localSnapshotForGlobalID(Object globalID);

    public native Object faultForGlobalID(Object globalID, Object editingContext);

    public native Object valuesForKeys(Object keys, Object objectValue);

    public native void registerChannel(Object channel);

    public native void unregisterChannel(Object channel);

    public native void setDelegate(Object delegate);

    public native void lock();

    public native void unlock();

    public native void saveChangesInEditingContext(Object editingContext);

    public native void lockObjectWithGlobalID(Object globalID, Object editingContext);

    public native void invalidateAllObjects();

    public native void invalidateObjectsWithGlobalIDs(Object globalIDs);

    public native void prepareForSaveWithCoordinator(Object coordinator, Object editingContext);

    public native void recordChangesInEditingContext();

    public native void performChanges();

    public native void commitChanges();

    public native void rollbackChanges();

    public native void batchFetchRelationship(Object relationship, Object objects, Object editingContext);

    public native void forgetSnapshotForGlobalID(Object globalID);

    public native void forgetSnapshotsForGlobalIDs(Object globalIDs);

    public native void recordSnapshots(Object snapshots);

    public native void recordToManySnapshots(Object snapshots);

    public native void registerLockedObjectWithGlobalID(Object globalID);

    public native void forgetAllLocks();

    public native void forgetLocksForObjectsWithGlobalIDs(Object globalIDs);

    public native void initializeObject(Object objectValue, Object globalID, Object editingContext);

    public native void refaultObject(Object objectValue, Object globalID, Object editingContext);

    public native void recordUpdateForObject(Object objectValue, Object changes);

    /**
     * The objects of the fetch specification for the editing context. A
     * runtime send of objectsWithFetchSpecification:editingContext: reaches
     * this method, so a Java subclass overrides it and calls super for the
     * context's own fetch.
     */
    public KSArray objectsWithFetchSpecification(OVFetchSpecification fetchSpecification, OVEditingContext context) {
        return (KSArray) objectsWithFetchSpecificationEditingContextNative(fetchSpecification, context);
    }

    /** Whether the object of the global ID is locked in this context's database. */
    public boolean isObjectLockedWithGlobalID(OVGlobalID globalID) {
        return isObjectLockedWithGlobalIDNative(globalID);
    }

    /** Whether the object of the global ID is locked for the editing context. */
    public boolean isObjectLockedWithGlobalID(OVGlobalID globalID, OVEditingContext context) {
        return isObjectLockedWithGlobalIDEditingContextNative(globalID, context);
    }

    /** The object of a raw row of the entity in the editing context, a fault until it is used. */
    public Object faultForRawRow(Object row, String entityName, OVEditingContext context) {
        return faultForRawRowEntityNamedEditingContextNative(row, entityName, context);
    }
}
