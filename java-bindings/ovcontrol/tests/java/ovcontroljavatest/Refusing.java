package ovcontroljavatest;

import brisen.amberlin.keelson.KSMutableDictionary;
import brisen.amberlin.ovcontrol.OVCustomObject;
import brisen.amberlin.ovcontrol.OVValidation;

/** An object that no editing context may insert and save. */
public class Refusing extends OVCustomObject {
    public Refusing() {
        super(null, null, null);
    }

    @Override
    public void validateForInsert() {
        KSMutableDictionary info = new KSMutableDictionary();
        info.setObjectForKey("refusing", "who");
        throw new OVValidation.Exception("this object refuses to be saved", info);
    }
}
