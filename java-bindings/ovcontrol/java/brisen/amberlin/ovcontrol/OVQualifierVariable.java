package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A named place in a qualifier that bindings fill. */
public class OVQualifierVariable extends KSObject {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVQualifierVariable(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public OVQualifierVariable(String key) {
        super(false, 0L);
        initWithKey(key);
    }

    private native void initWithKey(String key);

    public static native OVQualifierVariable variableWithKey(String key);

    public native String key();
}
