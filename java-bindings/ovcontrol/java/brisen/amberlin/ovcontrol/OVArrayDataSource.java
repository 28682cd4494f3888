package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSRuntime;

/** A data source over an array of objects. */
public class OVArrayDataSource extends OVDataSource {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVArrayDataSource(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public OVArrayDataSource(OVClassDescription description, OVEditingContext context) {
        super(false, 0L);
        initWithClassDescription(description, context);
    }

    private native void initWithClassDescription(OVClassDescription description, OVEditingContext context);
}
