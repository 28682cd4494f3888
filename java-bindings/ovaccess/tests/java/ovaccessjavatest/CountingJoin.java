package ovaccessjavatest;

import brisen.amberlin.ovaccess.OVAttribute;
import brisen.amberlin.ovaccess.OVJoin;

/** A join whose override counts its calls and asks the runtime through super. */
public class CountingJoin extends OVJoin {
    public int calls;

    public CountingJoin(OVAttribute source, OVAttribute destination) {
        super(source, destination);
    }

    @Override
    public boolean isReciprocalToJoin(Object join) {
        ++calls;
        return super.isReciprocalToJoin(join);
    }
}
