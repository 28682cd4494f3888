package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** An entity of a model: its attributes, relationships and the class of its objects. */
public class OVEntity extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVEntity(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithPropertyList:owner:. */
    public OVEntity(KSDictionary propertyList, Object owner) {
        super(false, 0L);
        initWithPropertyList(propertyList, owner);
    }

    public native String name();

    public native String externalName();

    public native String externalQuery();

    public native String className();

    public native String primaryKeyRootName();

    public native Object model();

    public native Object restrictingQualifier();

    public native Object attributes();

    public native Object relationships();

    public native Object classProperties();

    public native Object classPropertyNames();

    public native Object fetchSpecificationNames();

    public native Object primaryKeyAttributes();

    public native Object primaryKeyAttributeNames();

    public native Object attributesUsedForLocking();

    public native Object attributesToFetch();

    public native Object userInfo();

    public native Object subEntities();

    public native Object parentEntity();

    public native Object externalModelsReferenced();

    public native Object classDescriptionForInstances();

    public native boolean isReadOnly();

    public native boolean cachesObjects();

    public native boolean isAbstractEntity();

    public native int maxNumberOfInstancesToBatchFetch();

    public native void beautifyName();

    public native Object attributeNamed(String name);

    public native Object anyAttributeNamed(String name);

    public native Object relationshipNamed(String name);

    public native Object anyRelationshipNamed(String name);

    public native Object fetchSpecificationNamed(String name);

    public native Object storedProcedureForOperation(String operation);

    public native Object qualifierForPrimaryKey(Object primaryKey);

    public native Object primaryKeyForRow(Object row);

    public native Object globalIDForRow(Object row);

    public native Object primaryKeyForGlobalID(Object globalID);

    public native boolean isQualifierForPrimaryKey(Object qualifier);

    public native boolean isValidAttributeUsedForLocking(Object property);

    public native boolean isValidPrimaryKeyAttribute(Object property);

    public native boolean isPrimaryKeyValidInObject(Object object);

    public native boolean isValidClassProperty(Object property);

    /** False, and the entity unchanged, when a member of the list is not valid for it. */
    public native boolean setClassProperties(Object properties);

    /** False, and the entity unchanged, when a member of the list is not valid for it. */
    public native boolean setPrimaryKeyAttributes(Object attributes);

    /** False, and the entity unchanged, when a member of the list is not valid for it. */
    public native boolean setAttributesUsedForLocking(Object attributes);

    public native boolean referencesProperty(Object property);

    public native void setName(String name);

    public native void setExternalName(String name);

    public native void setExternalQuery(String query);

    public native void removeFetchSpecificationNamed(String name);

    public native void setClassName(String name);

    public native void setRestrictingQualifier(Object qualifier);

    public native void addAttribute(Object attribute);

    public native void removeAttribute(Object attribute);

    public native void addRelationship(Object relationship);

    public native void removeRelationship(Object relationship);

    public native void setUserInfo(Object userInfo);

    public native void addSubEntity(Object subEntity);

    public native void removeSubEntity(Object subEntity);

    public native void awakeWithPropertyList(Object propertyList);

    public native void encodeIntoPropertyList(Object propertyList);

    public native void setReadOnly(boolean flag);

    public native void setCachesObjects(boolean flag);

    public native void setIsAbstractEntity(boolean flag);

    public native void setMaxNumberOfInstancesToBatchFetch(int count);

    public native void addFetchSpecification(Object fetchSpecification, String name);

    public native void setStoredProcedure(Object storedProcedure, String operation);

    private native void initWithPropertyList(KSDictionary propertyList, Object owner);

    /** A model name (OrderLine) for a database name (ORDER_LINE). */
    public static native String nameForExternalName(String name, String separator, boolean initialCaps);

    /** A database name (ORDER_LINE) for a model name (orderLine). */
    public static native String externalNameForInternalName(String name, String separator, boolean useAllCaps);

    /** The qualifier rewritten with this entity as its root entity. */
    public native Object schemaBasedQualifier(Object qualifier);
}
