package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A binding of a dynamic element: a constant, or a key path read from and written to a component. */
public class VLAssociation extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLAssociation(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public VLAssociation() {
        super();
    }

    /** Sets the value in the current context's component; runtime code's setValue: reaches an override. */
    public void setValue(Object value) {
        setValueNative(value);
    }

    /** Sets the value in the component; runtime code's setValue:inComponent: reaches an override. */
    public void setValue(Object value, VLComponent component) {
        setValueInComponentNative(value, component);
    }

    public native Object valueInComponent(Object component);

    protected native void setValueInComponentNative(Object value, Object component);

    public native boolean isValueSettable();

    public native boolean isValueConstant();

    public static native Object associationWithValue(Object value);

    public static native Object associationWithKeyPath(String keyPath);

    public native Object value();

    protected native void setValueNative(Object value);
}
