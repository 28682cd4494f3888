package ovcontroljavatest;

import brisen.amberlin.ovcontrol.OVCustomObject;

/** A class whose fields key-value coding must not touch. */
public class Unexposed extends OVCustomObject {
    public String hidden = "hidden";

    public Unexposed() {
        super(null, null, null);
    }

    public static boolean accessInstanceVariablesDirectly() {
        return false;
    }
}
