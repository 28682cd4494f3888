package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.keelson.KSSelector;

/** An attribute of an entity or a stored procedure. */
public class OVAttribute extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVAttribute(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithPropertyList:owner:. */
    public OVAttribute(KSDictionary propertyList, Object owner) {
        super(false, 0L);
        initWithPropertyList(propertyList, owner);
    }

    public native String name();

    public native String prototypeName();

    public native String externalType();

    public native String columnName();

    public native String definition();

    public native String valueClassName();

    public native String valueType();

    public native String writeFormat();

    public native String readFormat();

    public native String valueFactoryMethodName();

    public native String adaptorValueConversionMethodName();

    public native Object entity();

    public native Object storedProcedure();

    public native Object parent();

    public native Object prototype();

    public native Object userInfo();

    public native Object serverTimeZone();

    public native boolean isFlattened();

    public native boolean isDerived();

    public native boolean isReadOnly();

    public native boolean allowsNull();

    public native int width();

    public native int precision();

    public native int scale();

    public native int parameterDirection();

    public native int adaptorValueType();

    public native int factoryMethodArgumentType();

    public native void beautifyName();

    public native boolean overridesPrototypeDefinitionForKey(String key);

    public native Object adaptorValueByConvertingAttributeValue(Object value);

    public native void setName(String name);

    public native void setColumnName(String name);

    public native void setDefinition(String definition);

    public native void setExternalType(String type);

    public native void setValueType(String type);

    public native void setValueClassName(String name);

    public native void setWriteFormat(String format);

    public native void setReadFormat(String format);

    public native void setValueFactoryMethodName(String name);

    public native void setAdaptorValueConversionMethodName(String name);

    public native void setPrototype(Object prototype);

    public native void setUserInfo(Object userInfo);

    public native void setServerTimeZone(Object zone);

    public native void awakeWithPropertyList(Object propertyList);

    public native void encodeIntoPropertyList(Object propertyList);

    public native void setReadOnly(boolean flag);

    public native void setAllowsNull(boolean flag);

    public native void setWidth(int width);

    public native void setPrecision(int precision);

    public native void setScale(int scale);

    public native void setParameterDirection(int parameterDirection);

    public native void setFactoryMethodArgumentType(int factoryMethodArgumentType);

    private native void initWithPropertyList(KSDictionary propertyList, Object owner);

    /** The selector valueFactoryMethodName names, null without one. */
    public native KSSelector valueFactoryMethod();

    /** The selector adaptorValueConversionMethodName names, null without one. */
    public native KSSelector adaptorValueConversionMethod();

    /** The archive data the object makes of itself. */
    public static native Object archiveDataForObject(Object object);

    /** Throws OVValidation.Exception when the attribute may not take the name. */
    public native void validateName(String name);

    /** The value as it would be saved (converted to the value class), or OVValidation.Exception thrown. */
    public native Object validateValue(Object value);
}
