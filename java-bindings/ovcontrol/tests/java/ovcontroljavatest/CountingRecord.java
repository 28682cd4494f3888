package ovcontroljavatest;

import brisen.amberlin.ovcontrol.OVClassDescription;
import brisen.amberlin.ovcontrol.OVGenericRecord;

/** A generic record whose valueForKey override counts its calls and asks the record's own. */
public class CountingRecord extends OVGenericRecord {
    public int reads;

    public CountingRecord(OVClassDescription description) {
        super(null, description, null);
    }

    @Override
    public Object valueForKey(String key) {
        ++reads;
        return super.valueForKey(key);
    }
}
