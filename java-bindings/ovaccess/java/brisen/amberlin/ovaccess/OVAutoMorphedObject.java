package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.ovcontrol.OVClassDescription;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVGlobalID;

/** The Java class of persistent objects whose runtime class has no Java class of its own. */
public class OVAutoMorphedObject extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVAutoMorphedObject(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithEditingContext:classDescription:globalID:. */
    public OVAutoMorphedObject(OVEditingContext editingContext, OVClassDescription classDescription, OVGlobalID globalID) {
        super(false, 0L);
        initWithEditingContext(editingContext, classDescription, globalID);
    }

    private native void initWithEditingContext(OVEditingContext editingContext, OVClassDescription classDescription, OVGlobalID globalID);
}
