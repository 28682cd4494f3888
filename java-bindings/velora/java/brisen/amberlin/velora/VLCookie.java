package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSDate;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** One HTTP cookie: name, value, path, domain, expiry and whether it is secure. */
public class VLCookie extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLCookie(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public VLCookie() {
        super();
    }

    /** A new cookie without path, domain or expiry, not secure. */
    public static VLCookie cookieWithName(String name, String value) {
        return (VLCookie) cookieWithNameValueNative(name, value);
    }

    /** A new cookie with every attribute given. */
    public static VLCookie cookieWithName(String name, String value, String path, String domain, KSDate expires,
                                          boolean secure) {
        return (VLCookie) cookieWithNameValuePathDomainExpiresIsSecureNative(name, value, path, domain, expires, secure);
    }

    /** Sets the cookie's value; runtime code's setValue: reaches an override. */
    public void setValue(String value) {
        setValueNative(value);
    }

    protected static native Object cookieWithNameValueNative(String name, String value);

    protected static native Object cookieWithNameValuePathDomainExpiresIsSecureNative(String name, String value, String path, String domain, Object expires, boolean secure);

    public native String name();

    public native void setName(String name);

    public native String value();

    protected native void setValueNative(String value);

    public native String domain();

    public native void setDomain(String domain);

    public native String path();

    public native void setPath(String path);

    public native Object expires();

    public native void setExpires(Object expires);

    public native boolean isSecure();

    public native void setIsSecure(boolean isSecure);

    public native String headerString();
}
