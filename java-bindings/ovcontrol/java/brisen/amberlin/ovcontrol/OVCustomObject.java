package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** The base class of Java persistent classes: its subclasses' keys are read and written by the control layer's key-value coding, and their validation methods are reached by the control layer's validation. */
public class OVCustomObject extends KSObject {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVCustomObject(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public OVCustomObject(OVEditingContext context, OVClassDescription description, OVGlobalID globalID) {
        super(false, 0L);
        initWithEditingContext(context, description, globalID);
    }

    private native void initWithEditingContext(OVEditingContext context, OVClassDescription description, OVGlobalID globalID);

    public native Object storedValueForKey(String key);

    public native void takeStoredValueForKey(Object value, String key);

    /** Validates the value for the key; a failure throws OVValidation.Exception and the value stays the caller's. */
    public native Object validateValueForKey(Object value, String key);

    public native Object validateTakeValueForKeyPath(Object value, String keyPath);

    public native void validateForSave();

    public native void validateForDelete();

    public native void validateForInsert();

    public native void validateForUpdate();
}
