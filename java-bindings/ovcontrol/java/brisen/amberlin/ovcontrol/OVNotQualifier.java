package brisen.amberlin.ovcontrol;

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
}
