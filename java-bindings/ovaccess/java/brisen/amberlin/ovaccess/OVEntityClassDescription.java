package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.ovcontrol.OVClassDescription;

/** The class description an entity gives its objects. */
public class OVEntityClassDescription extends OVClassDescription {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVEntityClassDescription(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithEntity:. */
    public OVEntityClassDescription(OVEntity entity) {
        super(false, 0L);
        initWithEntity(entity);
    }

    private native void initWithEntity(OVEntity entity);

    public native Object entity();
}
