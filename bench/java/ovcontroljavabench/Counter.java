package ovcontroljavabench;

import brisen.amberlin.ovcontrol.OVCustomObject;

/** A Java persistent object with one int field, read by key. */
public class Counter extends OVCustomObject {
    public int count = 5;

    public Counter() {
        super(null, null, null);
    }
}
