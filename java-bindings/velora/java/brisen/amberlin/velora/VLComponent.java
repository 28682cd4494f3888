package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSRuntime;

/**
 * A component: a page or part of a page, with its template and its Java or
 * compiled code. A Java subclass is a component class of its own, made by
 * its no-argument constructor; it may override pageWithName, whose native
 * pageWithNameNative reaches the framework's own operation.
 */
public class VLComponent extends VLElement {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLComponent(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime component, sent init. */
    public VLComponent() {
        super(false, 0L);
        initNative();
    }

    /** The page of the name; runtime code's pageWithName: reaches an override. */
    public VLComponent pageWithName(String name) {
        return (VLComponent) pageWithNameNative(name);
    }

    private native void initNative();

    public native String name();

    public native String path();

    public native String baseURL();

    public native String frameworkName();

    public native void setCachingEnabled(boolean cachingEnabled);

    public native boolean isCachingEnabled();

    public native Object templateWithName(String name);

    public native void awake();

    public native void ensureAwakeInContext(Object context);

    public native void takeValuesFromRequest(Object request, Object context);

    public native Object invokeAction(Object request, Object context);

    public native void appendToResponse(Object response, Object context);

    public native void sleep();

    public native Object parent();

    public native Object performParentAction(String action);

    public native Object application();

    public native boolean hasSession();

    public native Object session();

    public native Object context();

    protected native Object pageWithNameNative(String name);

    public native void validationFailedWithException(Throwable exception, Object value, String keyPath);

    public static native Object templateWithHTMLString(String html, String declarations, Object languages);

    public native String descriptionForResponse(Object response, Object context);

    public native boolean synchronizesVariablesWithBindings();

    public native boolean hasBinding(String binding);

    public native Object valueForBinding(String binding);

    public native void setValueForBinding(Object value, String binding);

    public native boolean requiresVLF35RequestHandling();

    public native String pathForResourceNamed(String name, String type);

    public native String urlForResourceNamed(String name, String type);

    public native String stringForKeyInTable(String key, String table, String defaultValue);

    public static native void logString(String text);

    public static native void debugString(String text);

    public native Object generateResponse();

    public native Object valueForKeyPath(String keyPath);

    public native void takeValueForKeyPath(Object value, String keyPath);

    public native Object valuesForKeys(Object keys);

    public native void takeValuesFromDictionary(Object values);

    public native Object valueForKey(String key);

    public native void takeValueForKey(Object value, String key);

    public native Object storedValueForKey(String key);

    public native void takeStoredValueForKey(Object value, String key);

    public native Object handleQueryWithUnboundKey(String key);

    public native void handleTakeValueForUnboundKey(Object value, String key);

    public native void unableToSetNullForKey(String key);

    public native Object validateTakeValueForKeyPath(Object value, String keyPath);
}
