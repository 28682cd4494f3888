package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSData;
import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** One HTTP request as the application receives it: method, URI, headers, content and form values. */
public class VLRequest extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLRequest(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime request, sent initWithMethod:uri:httpVersion:headers:content:userInfo:. */
    public VLRequest(String method, String uri, String httpVersion, KSDictionary headers, KSData content,
                     KSDictionary userInfo) {
        super(false, 0L);
        initWithMethod(method, uri, httpVersion, headers, content, userInfo);
    }

    private native void initWithMethod(String method, String uri, String httpVersion, KSDictionary headers, KSData content, KSDictionary userInfo);

    public native String method();

    public native String uri();

    public native String httpVersion();

    public native Object headerKeys();

    public native Object headersForKey(String key);

    public native String headerForKey(String key);

    public native Object content();

    public native Object userInfo();

    public native Object requestHandlerPathArray();

    public native Object browserLanguages();

    public native String adaptorPrefix();

    public native String applicationName();

    public native int applicationNumber();

    public native String requestHandlerKey();

    public native String requestHandlerPath();

    public native String sessionID();

    public native void setDefaultFormValueEncoding(int defaultFormValueEncoding);

    public native int defaultFormValueEncoding();

    public native void setFormValueEncodingDetectionEnabled(boolean formValueEncodingDetectionEnabled);

    public native boolean isFormValueEncodingDetectionEnabled();

    public native int formValueEncoding();

    public native Object formValueKeys();

    public native Object formValuesForKey(String key);

    public native Object formValueForKey(String key);

    public native Object formValues();

    public native boolean isFromClientComponent();

    public native Object cookieValuesForKey(String key);

    public native String cookieValueForKey(String key);

    public native Object cookieValues();

    public native String senderID();

    public native String contextID();

    public native String pageName();

    public native String applicationHost();
}
