package brisen.amberlin.ovcontrol;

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

    public native Object validateValueForKey(Object value, String key);

    public native Object validateTakeValueForKeyPath(Object value, String keyPath);

    public native void validateForSave();

    public native void validateForDelete();

    public native void validateForInsert();

    public native void validateForUpdate();
}
