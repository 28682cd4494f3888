package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSRuntime;

/** The disjunction of qualifiers. */
public class OVOrQualifier extends OVQualifier {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVOrQualifier(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public OVOrQualifier(KSArray qualifiers) {
        super(false, 0L);
        initWithQualifierArray(qualifiers);
    }

    private native void initWithQualifierArray(KSArray qualifiers);
}
