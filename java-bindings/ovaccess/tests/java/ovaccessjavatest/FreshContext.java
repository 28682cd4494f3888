package ovaccessjavatest;

import brisen.amberlin.ovaccess.OVDatabase;
import brisen.amberlin.ovaccess.OVDatabaseContext;

/** A database context class that nothing touches before the test registers it. */
public class FreshContext extends OVDatabaseContext {
    public FreshContext(OVDatabase database) {
        super(database);
    }
}
