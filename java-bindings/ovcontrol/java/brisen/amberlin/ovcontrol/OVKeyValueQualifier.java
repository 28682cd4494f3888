package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSDictionary;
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

    public native OVQualifier qualifierWithBindings(KSDictionary bindings, boolean requiresAll);

    /** The failure of the first key the description does not know, answered, not thrown; null when every key is known. */
    public native Throwable validateKeysWithRootClassDescription(OVClassDescription description);

    public native boolean evaluateWithObject(Object object);

    public native String key();

    public native KSSelector selector();

    public native Object value();
}
