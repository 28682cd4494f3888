package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A display group: the objects a page shows in batches, with their selection and delegate. */
public class VLDisplayGroup extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLDisplayGroup(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime display group, sent init. */
    public VLDisplayGroup() {
        super(false, 0L);
        initNative();
    }

    private native void initNative();

    public native void setDataSource(Object dataSource);

    public native Object dataSource();

    public native Object delegate();

    public native void setDelegate(Object delegate);

    public native Object allObjects();

    public native Object displayedObjects();

    public native void setObjectArray(Object objects);

    public native Object selectionIndexes();

    public native boolean setSelectionIndexes(Object indexes);

    public native Object selectedObjects();

    public native void setSelectedObjects(Object objects);

    public native Object selectedObject();

    public native void setSelectedObject(Object object);

    public native boolean selectObject(Object object);

    public native boolean selectObjectsIdenticalTo(Object objects);

    public native boolean selectObjectsIdenticalToAndSelectFirstOnNoMatch(Object objects, boolean selectFirstOnNoMatch);

    public native Object selectNext();

    public native Object selectPrevious();

    public native boolean clearSelection();

    public native void redisplay();

    public native Object fetch();

    public native boolean deleteObjectAtIndex(int index);

    public native boolean deleteSelection();

    public native void setInsertedObjectDefaultValues(Object values);

    public native Object insertedObjectDefaultValues();

    public native Object insertNewObjectAtIndex(int index);

    public native void insertObjectAtIndex(Object object, int index);

    public native void setSortOrderings(Object orderings);

    public native Object sortOrderings();

    public native void setQualifier(Object qualifier);

    public native Object qualifier();

    public native void updateDisplayedObjects();

    public native Object qualifierFromQueryValues();

    public native void qualifyDisplayGroup();

    public native void qualifyDataSource();

    public native void setInQueryMode(boolean flag);

    public native boolean inQueryMode();

    public native void setSelectsFirstObjectAfterFetch(boolean flag);

    public native boolean selectsFirstObjectAfterFetch();

    public native void setValidatesChangesImmediately(boolean flag);

    public native boolean validatesChangesImmediately();

    public native void setFetchesOnLoad(boolean flag);

    public native boolean fetchesOnLoad();

    public native Object queryMatch();

    public native Object queryOperator();

    public native Object queryMax();

    public native Object queryMin();

    public native Object queryBindings();

    public native String defaultStringMatchOperator();

    public native void setDefaultStringMatchOperator(String operator);

    public native String defaultStringMatchFormat();

    public native void setDefaultStringMatchFormat(String format);

    public native Object relationalQualifierOperators();

    public native Object allQualifierOperators();

    public native void setNumberOfObjectsPerBatch(int count);

    public native int numberOfObjectsPerBatch();

    public native Object displayNextBatch();

    public native Object displayPreviousBatch();

    public native int batchCount();

    public native boolean hasMultipleBatches();

    public native int currentBatchIndex();

    public native int indexOfFirstDisplayedObject();

    public native int indexOfLastDisplayedObject();

    public native void setCurrentBatchIndex(int index);

    public native Object displayBatchContainingSelectedObject();

    public native Object insert();

    public native Object delete();

    public native String detailKey();

    public native void setDetailKey(String key);

    public native void setMasterObject(Object object);

    public native Object masterObject();

    public native boolean hasDetailDataSource();

    public native void setSortOrdering(Object orderings);

    public native Object sortOrdering();
}
