package ovcontroljavatest;

import brisen.amberlin.ovcontrol.OVCustomObject;

/** A field _name, which stored reading prefers to the field name. */
public class Shadowed extends OVCustomObject {
    public String name = "plain-field";
    public String _name = "underscore-field";

    public Shadowed() {
        super(null, null, null);
    }

    public String getName() {
        return "method-name";
    }
}
