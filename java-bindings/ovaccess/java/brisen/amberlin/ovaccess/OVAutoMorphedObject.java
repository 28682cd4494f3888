package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.ovcontrol.OVClassDescription;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVGlobalID;

/**
 * The Java class of persistent objects whose runtime class has no Java class
 * of its own: the persistence protocol every runtime object answers (class
 * description, key-value coding, relationships, snapshots, validation),
 * sent to the wrapped object's own class. The static methods answer for
 * the root class. A failed validation throws OVValidation.Exception.
 */
public class OVAutoMorphedObject extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVAutoMorphedObject(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithEditingContext:classDescription:globalID:. */
    public OVAutoMorphedObject(OVEditingContext editingContext, OVClassDescription classDescription, OVGlobalID globalID) {
        super(false, 0L);
        initWithEditingContext(editingContext, classDescription, globalID);
    }

    private native void initWithEditingContext(OVEditingContext editingContext, OVClassDescription classDescription, OVGlobalID globalID);

    public static native boolean accessInstanceVariablesDirectly();

    public static native boolean useStoredAccessor();

    public static native void flushAllKeyBindings();

    public native Object classDescription();

    public native String entityName();

    public native Object attributeKeys();

    public native Object toOneRelationshipKeys();

    public native Object toManyRelationshipKeys();

    public native String inverseForRelationshipKey(String key);

    public native int deleteRuleForRelationshipKey(String key);

    public native boolean ownsDestinationObjectsForRelationshipKey(String key);

    public native Object classDescriptionForDestinationKey(String key);

    public native String userPresentableDescription();

    public native void awakeFromInsertion(Object editingContext);

    public native void awakeFromFetch(Object editingContext);

    public native Object snapshot();

    public native void updateFromSnapshot(Object snapshot);

    public native boolean isToManyKey(String key);

    public native Object allPropertyKeys();

    public native void clearProperties();

    public native void propagateDeleteWithEditingContext(Object editingContext);

    public native String ovShallowDescription();

    public native String ovDescription();

    public native Object changesFromSnapshot(Object snapshot);

    public native void reapplyChangesFromDictionary(Object changes);

    public native Object editingContext();

    public native void willChange();

    public native Object valueForKeyPath(String keyPath);

    public native void takeValueForKeyPath(Object value, String keyPath);

    public native Object valuesForKeys(Object keys);

    public native void takeValuesFromDictionary(Object values);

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

    public native Object validateValueForKey(Object value, String key);

    public native Object validateTakeValueForKeyPath(Object value, String keyPath);

    public native void validateForSave();

    public native void validateForDelete();

    public native void validateForInsert();

    public native void validateForUpdate();
}
