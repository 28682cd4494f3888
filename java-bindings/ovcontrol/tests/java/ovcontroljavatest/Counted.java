package ovcontroljavatest;

import brisen.amberlin.ovcontrol.OVCustomObject;

/** A field that only the binders find: the bridge's own coding and the control layer's search do not. */
public class Counted extends OVCustomObject {
    public int tally = 3;

    public Counted() {
        super(null, null, null);
    }
}
