package ovcontroljavatest;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVFetchSpecification;

/** An editing context whose Java overrides count what reaches them. */
public class FetchingContext extends OVEditingContext {
    public int fetches;
    public int contextFetches;
    public int processed;

    @Override
    public KSArray objectsWithFetchSpecification(OVFetchSpecification fetchSpecification) {
        ++fetches;
        return objectsWithFetchSpecificationNative(fetchSpecification);
    }

    @Override
    public KSArray objectsWithFetchSpecification(OVFetchSpecification fetchSpecification, OVEditingContext context) {
        ++contextFetches;
        return objectsWithFetchSpecificationEditingContextNative(fetchSpecification, context);
    }

    @Override
    public void processRecentChanges() {
        ++processed;
        super.processRecentChanges();
    }
}
