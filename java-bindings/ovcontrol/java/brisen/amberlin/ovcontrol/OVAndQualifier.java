package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSArray;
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
}
