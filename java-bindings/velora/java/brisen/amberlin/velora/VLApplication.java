package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/**
 * The web application: its adaptors, sessions, pages, request handlers and
 * class-side settings. A Java subclass is an application class of its own
 * (its dotted name given to the start-up); it may override pageWithName and
 * handleException, whose natives ending in "Native" reach the framework's
 * own operations.
 */
public class VLApplication extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLApplication(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime application, sent init. */
    public VLApplication() {
        super(false, 0L);
        initNative();
    }

    private native void initNative();

    /** The page of the name; runtime code's pageWithName: reaches an override. */
    public VLComponent pageWithName(String name) {
        return (VLComponent) pageWithNameNative(name);
    }

    /** The page of the name made for the request. */
    public VLComponent pageWithName(String name, VLRequest request) {
        return (VLComponent) pageWithNameForRequestNative(name, request);
    }

    /** The page of the name made in the context. */
    public VLComponent pageWithName(String name, VLContext context) {
        return (VLComponent) pageWithNameInContextNative(name, context);
    }

    /** The response to an exception no handler took. */
    public VLResponse handleException(Throwable exception) {
        return (VLResponse) handleExceptionNative(exception);
    }

    /** The response to an exception no handler took, in the context. */
    public VLResponse handleException(Throwable exception, VLContext context) {
        return (VLResponse) handleExceptionInContextNative(exception, context);
    }

    public native boolean allowsConcurrentRequestHandling();

    public native boolean adaptorsDispatchRequestsConcurrently();

    public native boolean isConcurrentRequestHandlingEnabled();

    public native void lockRequestHandling();

    public native void unlockRequestHandling();

    public native void lock();

    public native void unlock();

    public native String name();

    public native String path();

    public native String baseURL();

    public native String number();

    public native Object adaptorWithName(String name, Object arguments);

    public native Object adaptors();

    public native void setSessionStore(Object sessionStore);

    public native Object sessionStore();

    public native void saveSessionForContext(Object context);

    public native Object restoreSessionWithID(String sessionID, Object context);

    public native Object createSessionForRequest(Object request);

    public native void setPageCacheSize(int pageCacheSize);

    public native int pageCacheSize();

    public native int permanentPageCacheSize();

    public native void setPermanentPageCacheSize(int permanentPageCacheSize);

    public native void setPageRefreshOnBacktrackEnabled(boolean pageRefreshOnBacktrackEnabled);

    public native boolean isPageRefreshOnBacktrackEnabled();

    protected native Object pageWithNameForRequestNative(String name, Object request);

    protected native Object pageWithNameInContextNative(String name, Object context);

    public native Object dynamicElementWithName(String name, Object associations, Object template, Object languages);

    public native Object runLoop();

    public native void run();

    public native void setTimeOut(double timeOut);

    public native double timeOut();

    public native void terminate();

    public native boolean isTerminating();

    public native Object dispatchRequest(Object request);

    public native void awake();

    public native void takeValuesFromRequest(Object request, Object context);

    public native Object invokeAction(Object request, Object context);

    public native void appendToResponse(Object response, Object context);

    public native void sleep();

    public native Object handleSessionCreationErrorInContext(Object context);

    public native Object handleSessionRestorationErrorInContext(Object context);

    public native Object handlePageRestorationErrorInContext(Object context);

    protected native Object handleExceptionInContextNative(Throwable exception, Object context);

    public static native Object application();

    public native void setPrintsHTMLParserDiagnostics(boolean printsHTMLParserDiagnostics);

    public native boolean printsHTMLParserDiagnostics();

    public native void traceScriptedMessages(boolean flag);

    public native void traceAssignments(boolean flag);

    public native void traceStatements(boolean flag);

    public native void traceObrtMessages(boolean flag);

    public native void trace(boolean flag);

    public native void logTakeValueForDeclarationNamed(String declarationName, String type, String bindingName, String associationDescription, Object value);

    public native void logSetValueForDeclarationNamed(String declarationName, String type, String bindingName, String associationDescription, Object value);

    public native void setStatisticsStore(Object statisticsStore);

    public native Object statisticsStore();

    public native Object statistics();

    public native boolean monitoringEnabled();

    public native int activeSessionsCount();

    public native void refuseNewSessions(boolean flag);

    public native boolean isRefusingNewSessions();

    public native void setMinimumActiveSessionsCount(int minimumActiveSessionsCount);

    public native int minimumActiveSessionsCount();

    public native void terminateAfterTimeInterval(double interval);

    public native void setResourceManager(Object resourceManager);

    public native Object resourceManager();

    public native Object defaultRequestHandler();

    public native void setDefaultRequestHandler(Object defaultRequestHandler);

    public native void registerRequestHandler(Object handler, String key);

    public native Object removeRequestHandlerForKey(String key);

    public native Object registeredRequestHandlerKeys();

    public native Object requestHandlerForKey(String key);

    public native Object handlerForRequest(Object request);

    public static native Object loadFrameworks();

    public static native void setLoadFrameworks(Object loadFrameworks);

    public static native boolean isDebuggingEnabled();

    public static native void setDebuggingEnabled(boolean debuggingEnabled);

    public static native boolean autoOpenInBrowser();

    public static native void setAutoOpenInBrowser(boolean autoOpenInBrowser);

    public static native boolean isDirectConnectEnabled();

    public static native void setDirectConnectEnabled(boolean directConnectEnabled);

    public static native String cgiAdaptorURL();

    public static native void setCGIAdaptorURL(String url);

    public static native boolean isCachingEnabled();

    public static native void setCachingEnabled(boolean cachingEnabled);

    public static native String applicationBaseURL();

    public static native void setApplicationBaseURL(String applicationBaseURL);

    public static native String frameworksBaseURL();

    public static native void setFrameworksBaseURL(String frameworksBaseURL);

    public static native String recordingPath();

    public static native void setRecordingPath(String recordingPath);

    public static native Object projectSearchPath();

    public static native void setProjectSearchPath(Object projectSearchPath);

    public static native boolean isMonitorEnabled();

    public static native void setMonitorEnabled(boolean monitorEnabled);

    public static native String monitorHost();

    public static native void setMonitorHost(String monitorHost);

    public static native String SMTPHost();

    public static native void setSMTPHost(String host);

    public static native String adaptor();

    public static native void setAdaptor(String adaptor);

    public static native Number port();

    public static native void setPort(Number port);

    public static native Number listenQueueSize();

    public static native void setListenQueueSize(Number listenQueueSize);

    public static native Number workerThreadCount();

    public static native void setWorkerThreadCount(Number workerThreadCount);

    public static native Object additionalAdaptors();

    public static native void setAdditionalAdaptors(Object additionalAdaptors);

    public static native boolean includeCommentsInResponses();

    public static native void setIncludeCommentsInResponses(boolean includeCommentsInResponses);

    public static native String componentRequestHandlerKey();

    public static native void setComponentRequestHandlerKey(String componentRequestHandlerKey);

    public static native String directActionRequestHandlerKey();

    public static native void setDirectActionRequestHandlerKey(String directActionRequestHandlerKey);

    public static native String resourceRequestHandlerKey();

    public static native void setResourceRequestHandlerKey(String resourceRequestHandlerKey);

    public static native void setSessionTimeOut(Number sessionTimeOut);

    public static native Number sessionTimeOut();

    protected native Object pageWithNameNative(String name);

    public native void savePage(Object page);

    public native Object restorePageForContextID(String contextID);

    public native Object context();

    public native Object session();

    public native Object createSession();

    public native Object restoreSession();

    public native void saveSession(Object session);

    public native Object handleSessionCreationError();

    public native Object handleSessionRestorationError();

    public native Object handlePageRestorationError();

    protected native Object handleExceptionNative(Throwable exception);

    public native String pathForResourceNamed(String name, String type);

    public native String urlForResourceNamed(String name, String type);

    public native String stringForKeyInTable(String key, String tableName, String defaultValue);

    public native Object handleRequest(Object request);

    public native boolean requiresVLF35RequestHandling();

    public native boolean requiresVLF35TemplateParser();

    public static native void logString(String text);

    public static native void debugString(String text);

    public static native void logToMonitorString(String text);

    public native String scriptedClassNameWithPath(String path);

    public native String scriptedClassNameWithPathEncoding(String path, int encoding);
}
