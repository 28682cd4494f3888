package ovcontroljavatest;

import brisen.amberlin.ovcontrol.OVKeyGlobalID;

/** A key global ID's Java object that stands for no runtime object. */
public class EmptyGlobalID extends OVKeyGlobalID {
    public EmptyGlobalID() {
        super(false, 0L);
    }
}
