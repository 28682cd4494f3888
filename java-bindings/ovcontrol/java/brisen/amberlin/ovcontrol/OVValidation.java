package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSException;

/** The validation failures of persistent objects as Java sees them. */
public final class OVValidation {
    private OVValidation() {
    }

    /**
     * A failed validation: thrown by a validation method of a persistent
     * object, and by the natives that save or validate. Crossing back to
     * the runtime it is an exception named OVValidationException, which the
     * control layer's validation answers instead of raising.
     */
    public static class Exception extends KSException {
        private static final long serialVersionUID = 1L;

        public Exception(String reason, KSDictionary userInfo) {
            super("OVValidationException", reason, userInfo);
        }

        /** The user information: the object and key validated, among others. */
        public KSDictionary userInfoDictionary() {
            return (KSDictionary) userInfo();
        }
    }
}
