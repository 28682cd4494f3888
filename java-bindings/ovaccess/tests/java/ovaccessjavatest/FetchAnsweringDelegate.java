package ovaccessjavatest;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSMutableArray;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.ovaccess.OVDatabaseContext;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVFetchSpecification;

/**
 * A database context's delegate that answers the next fetch itself with no
 * objects, then lets fetches go on. A KSObject, so that the runtime object
 * the context keeps (unretained) lives as long as this Java object.
 */
public class FetchAnsweringDelegate extends KSObject {
    public int asked;
    private boolean answerNext = true;

    public KSArray databaseContextShouldFetchObjects(OVDatabaseContext context, OVFetchSpecification fetchSpecification,
                                                     OVEditingContext editingContext) {
        ++asked;
        if (!answerNext) {
            return null;
        }
        answerNext = false;
        return new KSMutableArray();
    }
}
