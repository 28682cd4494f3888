package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSRuntime;

/** The negation of a qualifier. */
public class OVNotQualifier extends OVQualifier {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVNotQualifier(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public OVNotQualifier(OVQualifier qualifier) {
        super(false, 0L);
        initWithQualifier(qualifier);
    }

    private native void initWithQualifier(OVQualifier qualifier);

    public native OVQualifier qualifierWithBindings(KSDictionary bindings, boolean requiresAll);

    /** The failure of the first key the description does not know, answered, not thrown; null when every key is known. */
    public native Throwable validateKeysWithRootClassDescription(OVClassDescription description);

    public native boolean evaluateWithObject(Object object);

    public native OVQualifier qualifier();
}
