package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A model: entities and stored procedures read from a model file. */
public class OVModel extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVModel(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithContentsOfFile:. */
    public OVModel(String path) {
        super(false, 0L);
        initWithContentsOfFile(path);
    }

    /** A new runtime object, sent initWithTableOfContentsPropertyList:path:. */
    public OVModel(KSDictionary tableOfContents, String path) {
        super(false, 0L);
        initWithTableOfContentsPropertyList(tableOfContents, path);
    }

    private native void initWithContentsOfFile(String path);

    private native void initWithTableOfContentsPropertyList(KSDictionary tableOfContents, String path);

    public native String name();

    public native String path();

    public native Object entityNames();

    public native Object entityNamed(String name);

    public native Object entities();

    public native Object storedProcedureNames();

    public native Object storedProcedureNamed(String name);

    public native Object storedProcedures();

    public native String adaptorName();

    public native Object connectionDictionary();

    public native Object userInfo();

    public native Object modelGroup();

    public native Object entityForObject(Object object);

    public native Object prototypeAttributeNamed(String name);

    public native Object availablePrototypeAttributeNames();

    public native void writeToFile(String path);

    public native void encodeTableOfContentsIntoPropertyList(Object propertyList);

    public native void setName(String name);

    public native void setAdaptorName(String name);

    public native void setConnectionDictionary(Object connectionDictionary);

    public native void setUserInfo(Object userInfo);

    public native void addEntity(Object entity);

    public native void removeEntity(Object entity);

    public native void removeEntityAndReferences(Object entity);

    public native void addStoredProcedure(Object storedProcedure);

    public native void removeStoredProcedure(Object storedProcedure);

    public native void setModelGroup(Object group);

    public native void loadAllModelObjects();

    public native Object referencesToProperty(Object property);

    public native Object externalModelsReferenced();

    public native void beautifyNames();
}
