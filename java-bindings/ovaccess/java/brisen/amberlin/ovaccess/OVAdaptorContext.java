package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A transaction scope of an adaptor. */
public class OVAdaptorContext extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVAdaptorContext(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithAdaptor:. */
    public OVAdaptorContext(OVAdaptor adaptor) {
        super(false, 0L);
        initWithAdaptor(adaptor);
    }

    private native void initWithAdaptor(OVAdaptor adaptor);

    public native boolean hasBusyChannels();

    public native boolean hasOpenChannels();

    public native Object channels();

    public native Object adaptor();

    public native Object createAdaptorChannel();

    public native Object delegate();

    public native void setDelegate(Object delegate);

    public native void beginTransaction();

    public native void commitTransaction();

    public native void rollbackTransaction();

    public native boolean canNestTransactions();

    public native int transactionNestingLevel();

    public native void transactionDidBegin();

    public native void transactionDidCommit();

    public native void transactionDidRollback();

    public static native void setDebugEnabledDefault(boolean debugEnabledDefault);

    public static native boolean debugEnabledDefault();

    public native void setDebugEnabled(boolean debugEnabled);

    public native boolean isDebugEnabled();
}
