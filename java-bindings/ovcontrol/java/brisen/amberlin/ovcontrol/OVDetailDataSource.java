package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSRuntime;

/** A data source over a relationship of a master object. */
public class OVDetailDataSource extends OVDataSource {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVDetailDataSource(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public OVDetailDataSource(OVClassDescription description, String detailKey) {
        super(false, 0L);
        initWithMasterClassDescription(description, detailKey);
    }

    private native void initWithMasterClassDescription(OVClassDescription description, String detailKey);

    public OVDetailDataSource(OVDataSource master, String detailKey) {
        super(false, 0L);
        initWithMasterDataSource(master, detailKey);
    }

    private native void initWithMasterDataSource(OVDataSource master, String detailKey);
}
