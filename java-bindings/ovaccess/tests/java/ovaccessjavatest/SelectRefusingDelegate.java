package ovaccessjavatest;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.ovaccess.OVDatabaseChannel;
import brisen.amberlin.ovaccess.OVDatabaseContext;
import brisen.amberlin.ovcontrol.OVFetchSpecification;

/** A database channel's delegate that refuses every select. */
public class SelectRefusingDelegate extends KSObject {
    public int asked;

    public boolean databaseContextShouldSelectObjects(OVDatabaseContext context, OVFetchSpecification fetchSpecification,
                                                      OVDatabaseChannel channel) {
        ++asked;
        return false;
    }
}
