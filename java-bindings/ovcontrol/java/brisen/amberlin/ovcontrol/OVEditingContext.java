package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSRuntime;

/** A graph of persistent objects being edited: changes, undo, saving. */
public class OVEditingContext extends OVObjectStore {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVEditingContext(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public OVEditingContext(OVObjectStore parent) {
        super(false, 0L);
        initWithParentObjectStore(parent);
    }

    private native void initWithParentObjectStore(OVObjectStore parent);

    /** A new runtime object, sent init. */
    public OVEditingContext() {
        super(false, 0L);
        initNative();
    }

    private native void initNative();

    public static native void setInstancesRetainRegisteredObjects(boolean flag);

    public static native boolean instancesRetainRegisteredObjects();

    public static native void setSubstitutionEditingContext(OVEditingContext context);

    public static native OVEditingContext substitutionEditingContext();

    public static native void setDefaultParentObjectStore(OVObjectStore store);

    public static native OVObjectStore defaultParentObjectStore();

    public static native void setUsesContextRelativeEncoding(boolean flag);

    public static native boolean usesContextRelativeEncoding();

    public static native void encodeObjectWithCoder(Object object, Object coder);

    public static native Object initObjectWithCoder(Object object, Object coder);

    public native void revert();

    public native void reset();

    public native void processRecentChanges();

    public native void refaultObjects();

    public native void lock();

    public native void unlock();

    public native void invalidateAllObjects();

    public native void refault();

    public native void refetch();

    public native void undo();

    public native void redo();

    public native Object delegate();

    public native OVObjectStore parentObjectStore();

    public native OVObjectStore rootObjectStore();

    public native Object undoManager();

    public native KSArray registeredObjects();

    public native KSArray updatedObjects();

    public native KSArray insertedObjects();

    public native KSArray deletedObjects();

    public native KSArray editors();

    public native Object messageHandler();

    public native boolean hasChanges();

    public native boolean propagatesDeletesAtEndOfEvent();

    public native boolean stopsValidationAfterFirstError();

    public native boolean locksObjectsBeforeFirstModification();

    public native boolean invalidatesObjectsWhenFreed();

    public native void setPropagatesDeletesAtEndOfEvent(boolean flag);

    public native void setStopsValidationAfterFirstError(boolean flag);

    public native void setLocksObjectsBeforeFirstModification(boolean flag);

    public native void setInvalidatesObjectsWhenFreed(boolean flag);

    /** A plain Java object is kept for the context until replaced; a runtime object is not retained; null clears it. */
    public native void setDelegate(Object delegate);

    public native void setUndoManager(Object undoManager);

    public native void setMessageHandler(Object handler);

    public native void addEditor(Object editor);

    public native void removeEditor(Object editor);

    public native void insertObject(Object object);

    public native void deleteObject(Object object);

    public native void lockObject(Object object);

    public native void forgetObject(Object object);

    public native void invalidateObjectsWithGlobalIDs(KSArray globalIDs);

    public native void objectWillChange(Object object);

    /** The editing context's own fetch, whatever a Java subclass overrides. */
    public native KSArray objectsWithFetchSpecificationNative(OVFetchSpecification fetchSpecification);

    public native KSDictionary committedSnapshotForObject(Object object);

    public native KSDictionary currentEventSnapshotForObject(Object object);

    public native OVGlobalID globalIDForObject(Object object);

    public native Object objectForGlobalID(OVGlobalID globalID);

    public native void insertObjectWithGlobalID(Object object, OVGlobalID globalID);

    public native void recordObject(Object object, OVGlobalID globalID);

    public native void editingContextDidForgetObjectWithGlobalID(OVEditingContext context, OVGlobalID globalID);

    public native void lockObjectWithGlobalID(OVGlobalID globalID, OVEditingContext context);

    public native Object faultForGlobalID(OVGlobalID globalID, OVEditingContext context);

    public native KSArray objectsWithFetchSpecificationEditingContextNative(OVFetchSpecification fetchSpecification, OVEditingContext context);

    public native boolean isObjectLockedWithGlobalID(OVGlobalID globalID, OVEditingContext context);

    public native void initializeObject(Object object, OVGlobalID globalID, OVEditingContext context);

    public native void refaultObject(Object object, OVGlobalID globalID, OVEditingContext context);

    public native Object faultForRawRowEntityNamedNative(Object row, String entityName);

    public native Object faultForRawRowEntityNamedEditingContextNative(Object row, String entityName, OVEditingContext context);

    public native Object arrayFaultWithSourceGlobalID(OVGlobalID globalID, String relationshipName, OVEditingContext context);

    public native KSArray objectsForSourceGlobalID(OVGlobalID globalID, String relationshipName, OVEditingContext context);

    /** Saves the changes; a failed validation throws OVValidation.Exception. */
    public native void saveChanges();

    public native void saveChangesInEditingContext(OVEditingContext context);

    public KSArray objectsWithFetchSpecification(OVFetchSpecification fetchSpecification) {
        return objectsWithFetchSpecificationNative(fetchSpecification);
    }

    public KSArray objectsWithFetchSpecification(OVFetchSpecification fetchSpecification, OVEditingContext context) {
        return objectsWithFetchSpecificationEditingContextNative(fetchSpecification, context);
    }

    public Object faultForRawRow(Object row, String entityName) {
        return faultForRawRowEntityNamedNative(row, entityName);
    }

    public Object faultForRawRow(Object row, String entityName, OVEditingContext context) {
        return faultForRawRowEntityNamedEditingContextNative(row, entityName, context);
    }
}
