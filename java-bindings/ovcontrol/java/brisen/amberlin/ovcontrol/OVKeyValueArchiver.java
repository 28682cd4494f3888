package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** Archives objects into a property list by keys. */
public class OVKeyValueArchiver extends KSObject {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVKeyValueArchiver(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVKeyValueArchiver() {
        super();
    }

    public native void encodeObject(Object value, String key);

    public native void encodeReferenceToObject(Object object, String key);

    public native void encodeBool(boolean value, String key);

    public native void encodeInt(int value, String key);

    /** The archive: a property list that OVKeyValueUnarchiver reads. */
    public native KSDictionary dictionary();

    public native void setDelegate(Object delegate);

    public native Object delegate();
}
