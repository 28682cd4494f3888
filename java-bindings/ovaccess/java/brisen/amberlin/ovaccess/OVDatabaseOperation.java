package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.ovcontrol.OVGlobalID;

/** What a save does to one object. */
public class OVDatabaseOperation extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVDatabaseOperation(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithGlobalID:object:entity:. */
    public OVDatabaseOperation(OVGlobalID globalID, Object objectValue, OVEntity entity) {
        super(false, 0L);
        initWithGlobalID(globalID, objectValue, entity);
    }

    private native void initWithGlobalID(OVGlobalID globalID, Object objectValue, OVEntity entity);

    public native Object dbSnapshot();

    public native void setDBSnapshot(Object snapshot);

    public native Object newRow();

    public native void setNewRow(Object row);

    public native Object globalID();

    public native Object object();

    public native Object entity();

    public native int databaseOperator();

    public native void setDatabaseOperator(int databaseOperator);

    public native Object rowDiffs();

    public native Object rowDiffsForAttributes(Object attributes);

    public native Object primaryKeyDiffs();

    public native Object adaptorOperations();

    public native void addAdaptorOperation(Object adaptorOperation);

    public native void removeAdaptorOperation(Object adaptorOperation);

    public native void recordToManySnapshot(Object globalIDs, String relationshipName);

    public native Object toManySnapshots();
}
