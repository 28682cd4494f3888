package ovcontroljavatest;

import brisen.amberlin.ovcontrol.OVCustomObject;

/** A custom object whose takeValueForKey override and title accessor count their calls. */
public class TrackedObject extends OVCustomObject {
    public int overrides;
    public int sets;
    private String title = "";

    public TrackedObject() {
        super(null, null, null);
    }

    public String title() {
        return title;
    }

    public void setTitle(String value) {
        ++sets;
        title = value;
    }

    @Override
    public void takeValueForKey(Object value, String key) {
        ++overrides;
        super.takeValueForKey(value, key);
    }
}
