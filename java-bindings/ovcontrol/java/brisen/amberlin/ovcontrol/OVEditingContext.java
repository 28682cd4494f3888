package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSRuntime;

/** A graph of persistent objects being edited: changes, undo, saving. */
public class OVEditingContext extends OVObjectStore {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVEditingContext(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVEditingContext() {
        super();
    }

    public OVEditingContext(OVObjectStore parent) {
        super(false, 0L);
        initWithParentObjectStore(parent);
    }

    private native void initWithParentObjectStore(OVObjectStore parent);

    public native OVObjectStore parentObjectStore();

    public native void insertObject(Object object);

    public native KSArray insertedObjects();

    public native void processRecentChanges();

    /** Saves the changes; a failed validation throws OVValidation.Exception. */
    public native void saveChanges();

    public native void saveChangesInEditingContext(OVEditingContext context);

    public native void undo();

    public native void redo();

    public native void refault();

    public native void refetch();
}
