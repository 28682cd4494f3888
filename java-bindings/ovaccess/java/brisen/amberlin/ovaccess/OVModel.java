package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A model: entities and stored procedures read from a model file. */
public class OVModel extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVModel(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithContentsOfFile:. */
    public OVModel(String path) {
        super(false, 0L);
        initWithContentsOfFile(path);
    }

    private native void initWithContentsOfFile(String path);

    /** A new runtime object, sent initWithTableOfContentsPropertyList:path:. */
    public OVModel(KSDictionary tableOfContents, String path) {
        super(false, 0L);
        initWithTableOfContentsPropertyList(tableOfContents, path);
    }

    private native void initWithTableOfContentsPropertyList(KSDictionary tableOfContents, String path);

    public native String name();

    public native Object entityNamed(String name);
}
