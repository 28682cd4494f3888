package ovaccessjavatest;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.ovaccess.OVDatabase;
import brisen.amberlin.ovaccess.OVDatabaseContext;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVFetchSpecification;
import brisen.amberlin.ovcontrol.OVGlobalID;

/**
 * A database context whose overrides of the overloaded registered names
 * count the runtime's sends that reach them and answer through super.
 */
public class CountingContext extends OVDatabaseContext {
    public int fetches;
    public int rawRows;
    public int lockQuestions;

    public CountingContext(OVDatabase database) {
        super(database);
    }

    @Override
    public KSArray objectsWithFetchSpecification(OVFetchSpecification fetchSpecification, OVEditingContext context) {
        ++fetches;
        return super.objectsWithFetchSpecification(fetchSpecification, context);
    }

    @Override
    public Object faultForRawRow(Object row, String entityName, OVEditingContext context) {
        ++rawRows;
        return super.faultForRawRow(row, entityName, context);
    }

    @Override
    public boolean isObjectLockedWithGlobalID(OVGlobalID globalID, OVEditingContext context) {
        ++lockQuestions;
        return super.isObjectLockedWithGlobalID(globalID, context);
    }
}
