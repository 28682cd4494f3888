package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/**
 * A user's session: its pages, its editing context and its values. The
 * framework makes an application's session class (a Java subclass named
 * Session) through its no-argument constructor for every new session; an
 * override of invokeAction that calls super reaches the framework's own.
 */
public class VLSession extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLSession(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime session, sent init. */
    public VLSession() {
        super(false, 0L);
        initNative();
    }

    private native void initNative();

    public native String sessionID();

    public native void setDistributionEnabled(boolean enabled);

    public native boolean isDistributionEnabled();

    public native void setStoresIDsInCookies(boolean flag);

    public native boolean storesIDsInCookies();

    public native Object expirationDateForIDCookies();

    public native void setStoresIDsInURLs(boolean flag);

    public native boolean storesIDsInURLs();

    public native String domainForIDCookies();

    public native void terminate();

    public native boolean isTerminating();

    public native void setTimeOut(double seconds);

    public native double timeOut();

    public native void setLanguages(Object languages);

    public native Object languages();

    public native void setObjectForKey(Object object, String key);

    public native Object objectForKey(String key);

    public native void removeObjectForKey(String key);

    public native Object defaultEditingContext();

    public native void setDefaultEditingContext(Object editingContext);

    public native Object context();

    public native void awake();

    public native void takeValuesFromRequest(Object request, Object context);

    public native Object invokeAction(Object request, Object context);

    public native void appendToResponse(Object response, Object context);

    public native void sleep();

    public native Object statistics();

    public native void savePage(Object page);

    public native Object restorePageForContextID(String contextID);

    public native void savePageInPermanentCache(Object page);

    public native Object application();

    public static native void logString(String text);

    public static native void debugString(String text);
}
