package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.keelson.KSSelector;

/** A key of an object compared with a value by an operator. */
public class OVKeyValueQualifier extends OVQualifier {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVKeyValueQualifier(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public OVKeyValueQualifier(String key, KSSelector operator, Object value) {
        super(false, 0L);
        initWithKey(key, operator, value);
    }

    private native void initWithKey(String key, KSSelector operator, Object value);
}
