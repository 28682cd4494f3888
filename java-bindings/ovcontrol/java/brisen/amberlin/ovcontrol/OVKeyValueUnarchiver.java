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
}
