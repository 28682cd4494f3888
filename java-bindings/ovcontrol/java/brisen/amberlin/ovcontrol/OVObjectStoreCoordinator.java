package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSRuntime;

/** The root object store, which cooperating stores join. */
public class OVObjectStoreCoordinator extends OVObjectStore {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVObjectStoreCoordinator(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVObjectStoreCoordinator() {
        super(false, 0L);
        initNative();
    }

    private native void initNative();

    public native void addCooperatingObjectStore(OVCooperatingObjectStore store);

    public native void removeCooperatingObjectStore(OVCooperatingObjectStore store);

    public native KSArray cooperatingObjectStores();

    public native void forwardUpdateForObject(Object object, KSDictionary changes);

    public native OVCooperatingObjectStore objectStoreForGlobalID(OVGlobalID globalID);

    public native OVCooperatingObjectStore objectStoreForFetchSpecification(OVFetchSpecification fetchSpecification);

    public native OVCooperatingObjectStore objectStoreForObject(Object object);

    public native KSDictionary userInfo();

    public native void setUserInfo(KSDictionary userInfo);

    public static native void setDefaultCoordinator(OVObjectStoreCoordinator coordinator);

    public static native OVObjectStoreCoordinator defaultCoordinator();

    public native KSDictionary valuesForKeys(KSArray keys, Object object);

    public native void invalidateAllObjects();

    public native void invalidateObjectsWithGlobalIDs(KSArray globalIDs);

    public native void editingContextDidForgetObjectWithGlobalID(OVEditingContext context, OVGlobalID globalID);

    public native void lockObjectWithGlobalID(OVGlobalID globalID, OVEditingContext context);

    public native Object faultForGlobalID(OVGlobalID globalID, OVEditingContext context);

    public native KSArray objectsWithFetchSpecificationEditingContextNative(OVFetchSpecification fetchSpecification, OVEditingContext context);

    public native boolean isObjectLockedWithGlobalID(OVGlobalID globalID, OVEditingContext context);

    public native void saveChangesInEditingContext(OVEditingContext context);

    public native void initializeObject(Object object, OVGlobalID globalID, OVEditingContext context);

    public native void refaultObject(Object object, OVGlobalID globalID, OVEditingContext context);

    public native Object faultForRawRowEntityNamedEditingContextNative(Object row, String entityName, OVEditingContext context);

    public native Object arrayFaultWithSourceGlobalID(OVGlobalID globalID, String relationshipName, OVEditingContext context);

    public native KSArray objectsForSourceGlobalID(OVGlobalID globalID, String relationshipName, OVEditingContext context);

    public KSArray objectsWithFetchSpecification(OVFetchSpecification fetchSpecification, OVEditingContext context) {
        return objectsWithFetchSpecificationEditingContextNative(fetchSpecification, context);
    }

    public Object faultForRawRow(Object row, String entityName, OVEditingContext context) {
        return faultForRawRowEntityNamedEditingContextNative(row, entityName, context);
    }
}
