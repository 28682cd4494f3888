package brisen.amberlin.keelson._private;

import brisen.amberlin.keelson.KSSelector;

/**
 * A selector that carries a full runtime selector name ("takeValue:forKey:")
 * in the name field, as the bridge hands runtime selectors to Java.
 */
public class KSObrtSelector extends KSSelector {
    public KSObrtSelector(String obrtSelectorName) {
        super(obrtSelectorName, null);
    }

    /** Sends this selector to the runtime counterpart of target with the arguments. */
    public native Object invokeSelector(Object target, Object[] arguments);

    public native boolean selectorImplementedByClass(Class<?> ignored);
}
