package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A join of a relationship: a source and a destination attribute. */
public class OVJoin extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVJoin(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithSourceAttribute:destinationAttribute:. */
    public OVJoin(OVAttribute sourceAttribute, OVAttribute destinationAttribute) {
        super(false, 0L);
        initWithSourceAttribute(sourceAttribute, destinationAttribute);
    }

    private native void initWithSourceAttribute(OVAttribute sourceAttribute, OVAttribute destinationAttribute);

    public native Object sourceAttribute();

    public native Object destinationAttribute();

    public native boolean isReciprocalToJoin(Object join);
}
