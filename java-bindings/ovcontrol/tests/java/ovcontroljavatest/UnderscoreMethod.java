package ovcontroljavatest;

import brisen.amberlin.ovcontrol.OVCustomObject;

/** A method _name, which stored reading prefers to the field name. */
public class UnderscoreMethod extends OVCustomObject {
    public String name = "plain-field";

    public UnderscoreMethod() {
        super(null, null, null);
    }

    public String _name() {
        return "underscore-method";
    }
}
