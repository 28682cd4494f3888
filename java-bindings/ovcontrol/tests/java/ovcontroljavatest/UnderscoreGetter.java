package ovcontroljavatest;

import brisen.amberlin.ovcontrol.OVCustomObject;

/** A method _getName, which stored reading prefers to every other candidate. */
public class UnderscoreGetter extends OVCustomObject {
    public String name = "plain-field";
    public String _name = "underscore-field";

    public UnderscoreGetter() {
        super(null, null, null);
    }

    public String _getName() {
        return "underscore-getter";
    }

    public String getName() {
        return "method-name";
    }
}
