package ovaccessjavatest;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSMutableArray;
import brisen.amberlin.ovaccess.OVDatabaseContext;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVFetchSpecification;

/**
 * A delegate of adaptor channels and database contexts written as a plain
 * Java class (no KSObject): it crosses as a proxy that only the setter's
 * row keeps. It refuses every statement and answers every fetch itself
 * with no objects, counting what it is asked.
 */
public class PlainAccessDelegate {
    public int asked;

    public boolean adaptorChannelShouldEvaluateExpression(Object channel, Object expression) {
        ++asked;
        return false;
    }

    public KSArray databaseContextShouldFetchObjects(OVDatabaseContext context, OVFetchSpecification fetchSpecification,
                                                     OVEditingContext editingContext) {
        ++asked;
        return new KSMutableArray();
    }
}
