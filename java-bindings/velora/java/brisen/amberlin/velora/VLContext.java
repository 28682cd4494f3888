package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** One request's context: its request, response, session and page. */
public class VLContext extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLContext(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime context, sent init. */
    public VLContext() {
        super(false, 0L);
        initNative();
    }

    private native void initNative();

    public static native Object contextWithRequest(Object request);

    public native String contextID();

    public native String senderID();

    public native boolean hasSession();

    public native Object session();

    public native Object request();

    public native Object response();

    public native Object page();

    public native Object component();

    public native String elementID();

    public native boolean isInForm();

    public native void setInForm(boolean inForm);

    public native void appendElementIDComponent(String component);

    public native void appendZeroElementIDComponent();

    public native void incrementLastElementIDComponent();

    public native void deleteLastElementIDComponent();

    public native void deleteAllElementIDComponents();

    public native String directActionURLForActionNamed(String action, Object queryDictionary);

    public native String componentActionURL();

    public native String urlWithRequestHandlerKey(String handlerKey, String path, String queryString);

    public native String completeURLWithRequestHandlerKey(String handlerKey, String path, String queryString, boolean secure, int port);

    public native void setDistributionEnabled(boolean distributionEnabled);

    public native boolean isDistributionEnabled();

    public native Object application();

    public native String urlSessionPrefix();

    public native String url();
}
