package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A relationship of an entity to another. */
public class OVRelationship extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVRelationship(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithPropertyList:owner:. */
    public OVRelationship(KSDictionary propertyList, Object owner) {
        super(false, 0L);
        initWithPropertyList(propertyList, owner);
    }

    private native void initWithPropertyList(KSDictionary propertyList, Object owner);

    public native String name();

    public native Object entity();

    public native Object destinationEntity();

    public native String definition();

    public native boolean isFlattened();

    public native boolean isToMany();

    public native boolean isCompound();

    public native Object sourceAttributes();

    public native Object destinationAttributes();

    public native Object joins();

    public native int joinSemantic();

    public native Object componentRelationships();

    public native Object userInfo();

    public native boolean referencesProperty(Object property);

    public native int deleteRule();

    public native boolean isMandatory();

    public native boolean propagatesPrimaryKey();

    public native Object inverseRelationship();

    public native Object anyInverseRelationship();

    public native int numberOfToManyFaultsToBatchFetch();

    public native boolean ownsDestination();

    public native Object qualifierWithSourceRow(Object row);

    public native void setName(String name);

    public native void setDefinition(String definition);

    public native void setEntity(Object entity);

    public native void setToMany(boolean flag);

    public native void setPropagatesPrimaryKey(boolean flag);

    public native void setOwnsDestination(boolean flag);

    public native void addJoin(Object join);

    public native void removeJoin(Object join);

    public native void setJoinSemantic(int semantic);

    public native void setUserInfo(Object userInfo);

    public native void beautifyName();

    public native void setNumberOfToManyFaultsToBatchFetch(int count);

    public native void setDeleteRule(int rule);

    public native void setIsMandatory(boolean flag);

    public native void awakeWithPropertyList(Object propertyList);

    public native void encodeIntoPropertyList(Object propertyList);

    /** The value as it would be saved, or OVValidation.Exception thrown. */
    public native Object validateValue(Object value);

    /** Throws OVValidation.Exception when the relationship may not take the name. */
    public native void validateName(String name);
}
