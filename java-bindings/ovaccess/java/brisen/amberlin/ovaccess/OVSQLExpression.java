package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** An SQL statement being built for an entity. */
public class OVSQLExpression extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVSQLExpression(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithEntity:. */
    public OVSQLExpression(OVEntity entity) {
        super(false, 0L);
        initWithEntity(entity);
    }

    private native void initWithEntity(OVEntity entity);

    public static native Object expressionForString(String statement);

    public static native String sqlPatternFromShellPatternWithEscapeCharacter(String pattern, char escapeCharacter);

    public static native String sqlStringForString(String string);

    public static native String sqlStringForNumber(Number number);

    /** The qualifier's SQL for this expression. */
    public native String sqlStringForQualifier(Object qualifier);
}
