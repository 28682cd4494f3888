package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A persistent object whose values a dictionary holds, described by its class description. */
public class OVGenericRecord extends KSObject {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVGenericRecord(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public OVGenericRecord(OVEditingContext context, OVClassDescription description, OVGlobalID globalID) {
        super(false, 0L);
        initWithEditingContext(context, description, globalID);
    }

    private native void initWithEditingContext(OVEditingContext context, OVClassDescription description, OVGlobalID globalID);

    public static native void flushAllKeyBindings();

    public static native boolean accessInstanceVariablesDirectly();

    public static native boolean useStoredAccessor();

    public native OVClassDescription classDescription();

    public native String entityName();

    public native KSArray attributeKeys();

    public native KSArray toOneRelationshipKeys();

    public native KSArray toManyRelationshipKeys();

    public native String inverseForRelationshipKey(String key);

    public native int deleteRuleForRelationshipKey(String key);

    public native boolean ownsDestinationObjectsForRelationshipKey(String key);

    public native OVClassDescription classDescriptionForDestinationKey(String key);

    public native String userPresentableDescription();

    public native void awakeFromInsertion(OVEditingContext context);

    public native void awakeFromFetch(OVEditingContext context);

    public native KSDictionary snapshot();

    public native void updateFromSnapshot(KSDictionary snapshot);

    public native boolean isToManyKey(String key);

    public native KSArray allPropertyKeys();

    public native void clearProperties();

    public native void propagateDeleteWithEditingContext(OVEditingContext context);

    public native String ovShallowDescription();

    public native String ovDescription();

    public native KSDictionary changesFromSnapshot(KSDictionary snapshot);

    public native void reapplyChangesFromDictionary(KSDictionary changes);

    public native OVEditingContext editingContext();

    public native void willChange();

    public native Object valueForKeyPath(String keyPath);

    public native void takeValueForKeyPath(Object value, String keyPath);

    public native KSDictionary valuesForKeys(KSArray keys);

    public native void takeValuesFromDictionary(KSDictionary values);

    public native void addObjectToPropertyWithKey(Object object, String key);

    public native void removeObjectFromPropertyWithKey(Object object, String key);

    public native void addObjectToBothSidesOfRelationshipWithKey(Object object, String key);

    public native void removeObjectFromBothSidesOfRelationshipWithKey(Object object, String key);

    public native void willRead();

    public native Object valueForKey(String key);

    public native void takeValueForKey(Object value, String key);

    public native Object storedValueForKey(String key);

    public native void takeStoredValueForKey(Object value, String key);

    public native Object handleQueryWithUnboundKey(String key);

    public native void handleTakeValueForUnboundKey(Object value, String key);

    public native void unableToSetNullForKey(String key);

    /** Validates the value for the key; a failure throws OVValidation.Exception and the value stays the caller's. */
    public native Object validateValueForKey(Object value, String key);

    public native Object validateTakeValueForKeyPath(Object value, String keyPath);

    public native void validateForSave();

    public native void validateForDelete();

    public native void validateForInsert();

    public native void validateForUpdate();
}
