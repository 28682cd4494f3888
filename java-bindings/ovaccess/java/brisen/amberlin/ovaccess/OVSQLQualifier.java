package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.ovcontrol.OVQualifier;

/** A qualifier written in SQL for an entity. */
public class OVSQLQualifier extends OVQualifier {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVSQLQualifier(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithEntity:qualifierFormat:. */
    public OVSQLQualifier(OVEntity entity, String qualifierFormat) {
        super(false, 0L);
        initWithEntity(entity, qualifierFormat);
    }

    private native void initWithEntity(OVEntity entity, String qualifierFormat);

    /** The qualifier migrated to entity along the relationship path. */
    public static native Object qualifierMigratedFromEntity(Object qualifier, Object entity, String relationshipPath);
}
