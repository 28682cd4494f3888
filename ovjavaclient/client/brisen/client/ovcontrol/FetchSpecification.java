package brisen.client.ovcontrol;

import java.util.List;

import brisen.client.ovjavaclient.ClassMapping;
import brisen.client.ovjavaclient.Coding;
import brisen.client.ovjavaclient.ReferenceRecordingCoder;

/**
 * What to fetch: qualifier, sort orderings and entity name, then the flags
 * and limit in the server's order (no hints, no raw rows, no locking: the
 * server refuses those to a client unless the application allows them).
 */
public final class FetchSpecification implements Coding {
    public final String entityName;
    public final Coding qualifier;
    public final List<SortOrdering> sortOrderings;

    public FetchSpecification(String entityName, Coding qualifier, List<SortOrdering> sortOrderings) {
        this.entityName = entityName;
        this.qualifier = qualifier;
        this.sortOrderings = sortOrderings == null ? null : List.copyOf(sortOrderings);
    }

    @Override
    public String wireName(ClassMapping mapping) {
        return mapping.name("FetchSpecification");
    }

    @Override
    public void encodeWithCoder(ReferenceRecordingCoder coder) {
        coder.encodeObject(qualifier);
        coder.encodeObject(sortOrderings);
        coder.encodeObject(entityName);
        coder.encodeObject(null);  // hints
        coder.encodeByte(0);       // distinct
        coder.encodeByte(1);       // deep
        coder.encodeByte(0);       // locks
        coder.encodeByte(0);       // refreshes refetched objects
        coder.encodeInt(0);        // no limit
        coder.encodeObject(null);  // prefetching paths
        coder.encodeObject(null);  // raw-row paths
        coder.encodeByte(0);       // prompts after the limit
        coder.encodeByte(0);       // requires all binding variables
    }
}
