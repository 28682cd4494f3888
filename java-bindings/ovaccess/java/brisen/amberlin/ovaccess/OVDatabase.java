package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** One database server: its adaptor, models, snapshots, result caches and contexts. */
public class OVDatabase extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVDatabase(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithAdaptor:. */
    public OVDatabase(OVAdaptor adaptor) {
        super(false, 0L);
        initWithAdaptor(adaptor);
    }

    private native void initWithAdaptor(OVAdaptor adaptor);

    /** A new runtime object, sent initWithModel:. */
    public OVDatabase(OVModel model) {
        super(false, 0L);
        initWithModel(model);
    }

    private native void initWithModel(OVModel model);

    public native Object registeredContexts();

    public native void registerContext(Object context);

    public native void unregisterContext(Object context);

    public native Object adaptor();

    public native void addModel(Object model);

    public native void removeModel(Object model);

    public native boolean addModelIfCompatible(Object model);

    public native Object models();

    public native Object entityNamed(String name);

    public native Object entityForObject(Object objectValue);

    public native Object resultCacheForEntityNamed(String name);

    public native void setResultCache(Object resultCache, String entityName);

    public native void invalidateResultCacheForEntityNamed(String name);

    public native void invalidateResultCache();

    public native void recordSnapshotForGlobalID(Object snapshot, Object globalID);

    public native Object snapshotForGlobalID(Object globalID);

    public native void recordSnapshotForSourceGlobalID(Object snapshot, Object sourceGlobalID, String relationshipName);

    public native Object snapshotForSourceGlobalID(Object sourceGlobalID, String relationshipName);

    public native void forgetSnapshotForGlobalID(Object globalID);

    public native void forgetSnapshotsForGlobalIDs(Object globalIDs);

    public native void forgetAllSnapshots();

    public native void recordSnapshots(Object snapshots);

    public native void recordToManySnapshots(Object snapshots);

    public native Object snapshots();

    public native void incrementSnapshotCountForGlobalID(Object globalID);

    public native void decrementSnapshotCountForGlobalID(Object globalID);

    public static native void disableSnapshotRefCounting();
}
