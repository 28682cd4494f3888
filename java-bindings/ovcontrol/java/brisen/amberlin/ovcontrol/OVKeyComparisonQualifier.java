package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.keelson.KSSelector;

/** Two keys of an object compared by an operator. */
public class OVKeyComparisonQualifier extends OVQualifier {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVKeyComparisonQualifier(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public OVKeyComparisonQualifier(String leftKey, KSSelector operator, String rightKey) {
        super(false, 0L);
        initWithLeftKey(leftKey, operator, rightKey);
    }

    private native void initWithLeftKey(String leftKey, KSSelector operator, String rightKey);

    public native OVQualifier qualifierWithBindings(KSDictionary bindings, boolean requiresAll);

    /** The failure of the first key the description does not know, answered, not thrown; null when every key is known. */
    public native Throwable validateKeysWithRootClassDescription(OVClassDescription description);

    public native boolean evaluateWithObject(Object object);

    public native String leftKey();

    public native KSSelector selector();

    public native String rightKey();
}
