package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** Reads objects from a property list made by OVKeyValueArchiver. */
public class OVKeyValueUnarchiver extends KSObject {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVKeyValueUnarchiver(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public OVKeyValueUnarchiver(KSDictionary dictionary) {
        super(false, 0L);
        initWithDictionary(dictionary);
    }

    private native void initWithDictionary(KSDictionary dictionary);

    public native Object decodeObjectForKey(String key);

    public native Object decodeObjectReferenceForKey(String key);

    public native boolean decodeBoolForKey(String key);

    public native int decodeIntForKey(String key);

    public native void ensureObjectAwake(Object object);

    public native void finishInitializationOfObjects();

    public native void awakeObjects();

    public native Object parent();

    public native void setDelegate(Object delegate);

    public native Object delegate();
}
