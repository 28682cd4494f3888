package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSRuntime;

/** An element whose output depends on its bindings, made from a template's declaration. */
public class VLDynamicElement extends VLElement {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLDynamicElement(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new element, sent initWithName:associations:template: (the declaration's name, bindings and content). */
    public VLDynamicElement(String name, KSDictionary associations, VLElement template) {
        super(false, 0L);
        initWithName(name, associations, template);
    }

    private native void initWithName(String name, KSDictionary associations, VLElement template);
}
