package brisen.amberlin.ovcontrol;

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
}
