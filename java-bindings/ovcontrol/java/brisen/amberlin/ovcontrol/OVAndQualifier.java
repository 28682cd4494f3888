package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSRuntime;

/** The conjunction of qualifiers. */
public class OVAndQualifier extends OVQualifier {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVAndQualifier(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public OVAndQualifier(KSArray qualifiers) {
        super(false, 0L);
        initWithQualifierArray(qualifiers);
    }

    private native void initWithQualifierArray(KSArray qualifiers);

    public native OVQualifier qualifierWithBindings(KSDictionary bindings, boolean requiresAll);

    /** The failure of the first key the description does not know, answered, not thrown; null when every key is known. */
    public native Throwable validateKeysWithRootClassDescription(OVClassDescription description);

    public native boolean evaluateWithObject(Object object);

    public native KSArray qualifiers();
}
