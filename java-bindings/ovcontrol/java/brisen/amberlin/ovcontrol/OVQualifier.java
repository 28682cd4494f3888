package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSMutableArray;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.keelson.KSSelector;

/** A condition on objects' key values. */
public class OVQualifier extends KSObject {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVQualifier(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVQualifier() {
        super();
    }

    /** The qualifier the format describes; null for a null or empty format. */
    public static native OVQualifier qualifierWithQualifierFormat(String format, KSArray arguments);

    public static native OVQualifier qualifierToMatchAllValues(KSDictionary values);

    public static native OVQualifier qualifierToMatchAnyValue(KSDictionary values);

    public static native KSArray allQualifierOperators();

    public static native KSArray relationalQualifierOperators();

    public static native String stringForOperatorSelector(KSSelector operator);

    /** The operator's selector; null for an operator the runtime does not know. */
    public static native KSSelector operatorSelectorForString(String operator);

    public static native KSArray filteredArrayWithQualifier(KSArray array, OVQualifier qualifier);

    /** Keeps in the array only the objects the qualifier accepts. */
    public static native void filterArrayWithQualifier(KSMutableArray array, OVQualifier qualifier);

    public native KSArray bindingKeys();

    public native String keyPathForBindingKey(String key);
}
