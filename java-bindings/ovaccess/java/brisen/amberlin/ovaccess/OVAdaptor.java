package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A database adaptor: the connection dictionary, its contexts and the fetched values. */
public class OVAdaptor extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVAdaptor(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithName:. */
    public OVAdaptor(String name) {
        super(false, 0L);
        initWithName(name);
    }

    private native void initWithName(String name);

    public static native Object adaptorWithName(String name);

    public static native Object adaptorWithModel(Object model);

    public static native void setExpressionClassName(String expressionClassName, String adaptorClassName);

    public static native Object sharedLoginPanelInstance();

    public static native Object availableAdaptorNames();

    public native Object prototypeAttributes();

    public native String name();

    public native Object createAdaptorContext();

    public native Object contexts();

    public native Class<?> expressionClass();

    public native Class<?> defaultExpressionClass();

    public native boolean isValidQualifierType(String type, Object model);

    public native boolean hasOpenChannels();

    public native void assertConnectionDictionaryIsValid();

    public native Object connectionDictionary();

    public native void setConnectionDictionary(Object connectionDictionary);

    public native boolean canServiceModel(Object model);

    public native int databaseEncoding();

    public native Object fetchedValueForValue(Object value, Object attribute);

    public native String fetchedValueForStringValue(String stringValue, Object attribute);

    public native Number fetchedValueForNumberValue(Number numberValue, Object attribute);

    public native Object fetchedValueForDateValue(Object dateValue, Object attribute);

    public native Object fetchedValueForDataValue(Object dataValue, Object attribute);

    public native Object delegate();

    public native void setDelegate(Object delegate);

    public native boolean runLoginPanelAndValidateConnectionDictionary();

    public native Object runLoginPanel();

    public static native String internalTypeForExternalType(String externalType, Object model);

    public static native Object externalTypesWithModel(Object model);

    public static native void assignExternalTypeForAttribute(Object attribute);

    public static native void assignExternalInfoForAttribute(Object attribute);

    public static native void assignExternalInfoForEntity(Object entity);

    public static native void assignExternalInfoForEntireModel(Object entireModel);

    public native void dropDatabaseWithAdministrativeConnectionDictionary(Object administrativeConnectionDictionary);

    public native void createDatabaseWithAdministrativeConnectionDictionary(Object administrativeConnectionDictionary);
}
