package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A channel of an adaptor context: evaluating, fetching and the row operations. */
public class OVAdaptorChannel extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVAdaptorChannel(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithAdaptorContext:. */
    public OVAdaptorChannel(OVAdaptorContext adaptorContext) {
        super(false, 0L);
        initWithAdaptorContext(adaptorContext);
    }

    private native void initWithAdaptorContext(OVAdaptorContext adaptorContext);

    public native boolean isOpen();

    public native void openChannel();

    public native void closeChannel();

    public native Object adaptorContext();

    public native void insertRow(Object row, Object entity);

    public native void updateValuesInRowDescribedByQualifier(Object values, Object rowDescribedByQualifier, Object entity);

    public native int updateValuesInRowsDescribedByQualifier(Object values, Object rowsDescribedByQualifier, Object entity);

    public native void deleteRowDescribedByQualifier(Object qualifier, Object entity);

    public native int deleteRowsDescribedByQualifier(Object qualifier, Object entity);

    public native void selectAttributes(Object attributes, Object fetchSpecification, boolean lock, Object entity);

    public native void lockRowComparingAttributes(Object attributes, Object entity, Object qualifier, Object snapshot);

    public native void evaluateExpression(Object expression);

    public native boolean isFetchInProgress();

    public native Object describeResults();

    public native void setAttributesToFetch(Object fetch);

    public native Object attributesToFetch();

    public native void cancelFetch();

    public native Object primaryKeyForNewRowWithEntity(Object newRowWithEntity);

    public native Object describeTableNames();

    public native Object describeStoredProcedureNames();

    public native Object describeModelWithTableNames(Object tableNames);

    public native void addStoredProceduresNamed(Object named, Object model);

    public native void setDebugEnabled(boolean debugEnabled);

    public native boolean isDebugEnabled();

    public native Object delegate();

    public native void setDelegate(Object delegate);

    public native void executeStoredProcedure(Object procedure, Object values);

    public native Object returnValuesForLastStoredProcedureInvocation();

    public native void performAdaptorOperation(Object operation);

    public native void performAdaptorOperations(Object operations);

    /**
     * A row of values[i] under the name of attributes' element i; the array
     * must hold one value per attribute (IllegalArgumentException), and a
     * null value leaves its attribute out.
     */
    public native Object dictionaryWithObjectsForAttributes(Object[] values, Object attributes);

    /** The next row of the fetch in progress, or null once it is over. */
    public native Object fetchRow();
}
