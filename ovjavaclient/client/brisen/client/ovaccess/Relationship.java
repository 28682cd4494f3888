package brisen.client.ovaccess;

import brisen.client.ovjavaclient.ReferenceRecordingCoder;

/** A relationship the client sees: name, delete rule, owns and propagates flags, destination and inverse. */
public final class Relationship {
    public final String name;
    public final int deleteRule;
    public final boolean ownsDestination;
    public final boolean propagatesPrimaryKey;
    public final String destinationEntityName;
    public final String inverseName;

    private Relationship(String name, int deleteRule, boolean owns, boolean propagates, String destination,
                         String inverse) {
        this.name = name;
        this.deleteRule = deleteRule;
        this.ownsDestination = owns;
        this.propagatesPrimaryKey = propagates;
        this.destinationEntityName = destination;
        this.inverseName = inverse;
    }

    public static Relationship decode(ReferenceRecordingCoder coder) {
        String name = (String) coder.decodeObject();
        int rule = coder.decodeInt();
        boolean owns = coder.decodeByte() != 0;
        boolean propagates = coder.decodeByte() != 0;
        String destination = (String) coder.decodeObject();
        String inverse = (String) coder.decodeObject();
        return new Relationship(name, rule, owns, propagates, destination, inverse);
    }
}
