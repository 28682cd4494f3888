package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/**
 * The response the application sends back: status, headers and content.
 * appendContentCharacter takes one byte, which it appends as it is.
 */
public class VLResponse extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLResponse(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime response, sent init. */
    public VLResponse() {
        super(false, 0L);
        initNative();
    }

    private native void initNative();

    public native void setHTTPVersion(String version);

    public native String httpVersion();

    public native void setStatus(int status);

    public native int status();

    public native void setHeaders(Object headers, String key);

    public native void setHeader(String header, String key);

    public native Object headerKeys();

    public native Object headersForKey(String key);

    public native String headerForKey(String key);

    public native void setContent(Object content);

    public native Object content();

    public native void setUserInfo(Object userInfo);

    public native Object userInfo();

    public static native int defaultEncoding();

    public static native void setDefaultEncoding(int defaultEncoding);

    public native void disableClientCaching();

    public native void setContentEncoding(int contentEncoding);

    public native int contentEncoding();

    public native void appendContentData(Object data);

    public native void appendContentCharacter(byte character);

    public native void appendContentString(String text);

    public native void appendContentHTMLString(String text);

    public native void appendContentHTMLAttributeValue(String text);

    public static native String stringByEscapingHTMLString(String text);

    public static native String stringByEscapingHTMLAttributeValue(String text);

    public native void addCookie(Object cookie);

    public native void removeCookie(Object cookie);

    public native Object cookies();

    public native Object generateResponse();
}
