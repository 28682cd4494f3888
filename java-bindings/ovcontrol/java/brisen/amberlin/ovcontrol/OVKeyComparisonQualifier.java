package brisen.amberlin.ovcontrol;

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
}
