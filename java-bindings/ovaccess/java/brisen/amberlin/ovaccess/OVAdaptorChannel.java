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

    public native void openChannel();

    public native void evaluateExpression(Object expression);

    public native void setDelegate(Object delegate);

    /**
     * A row of values[i] under the name of attributes' element i; the array
     * must hold one value per attribute (IllegalArgumentException), and a
     * null value leaves its attribute out.
     */
    public native Object dictionaryWithObjectsForAttributes(Object[] values, Object attributes);

    /** The next row of the fetch in progress, or null once it is over. */
    public native Object fetchRow();
}
