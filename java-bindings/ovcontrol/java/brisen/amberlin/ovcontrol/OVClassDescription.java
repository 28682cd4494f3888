package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** What the control layer knows of a persistent class: its keys, validation and instance creation. */
public class OVClassDescription extends KSObject {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVClassDescription(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVClassDescription() {
        super();
    }

    public native Object createInstanceWithEditingContext(OVEditingContext context, OVGlobalID globalID);

    /** The value after validation; a failure throws OVValidation.Exception. */
    public native Object validateValueForKey(Object value, String key);

    public native void validateObjectForSave(Object object);

    public native void validateObjectForDelete(Object object);

    public static native void registerClassDescription(OVClassDescription description, Class<?> javaClass);

    /** Forgets every registered description; the next look-up asks again. */
    public static native void invalidateClassDescriptionCache();

    public static native OVClassDescription classDescriptionForClass(Class<?> javaClass);

    /** The registered description of the entity, null when none is registered or supplied. */
    public static native OVClassDescription classDescriptionForEntityName(String entityName);

    public static native void setClassDelegate(Object delegate);

    public static native Object classDelegate();

    public native String entityName();

    public native KSArray attributeKeys();

    public native KSArray toOneRelationshipKeys();

    public native KSArray toManyRelationshipKeys();

    public native String inverseForRelationshipKey(String key);

    /** 0 nullify, 1 cascade, 2 deny, 3 no action. */
    public native int deleteRuleForRelationshipKey(String key);

    public native boolean ownsDestinationObjectsForRelationshipKey(String key);

    public native OVClassDescription classDescriptionForDestinationKey(String key);

    public native Object defaultFormatterForKey(String key);

    public native Object defaultFormatterForKeyPath(String keyPath);

    public native String displayNameForKey(String key);

    public native String userPresentableDescriptionForObject(Object object);

    public native void awakeObjectFromInsertion(Object object, OVEditingContext context);

    public native void awakeObjectFromFetch(Object object, OVEditingContext context);

    public native void propagateDeleteForObject(Object object, OVEditingContext context);
}
