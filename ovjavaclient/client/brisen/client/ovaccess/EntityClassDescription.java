package brisen.client.ovaccess;

import java.util.ArrayList;
import java.util.List;

import brisen.client.ovjavaclient.ClassMapping;
import brisen.client.ovjavaclient.Coding;
import brisen.client.ovjavaclient.CoderException;
import brisen.client.ovjavaclient.ReferenceRecordingCoder;

/**
 * An entity as the client sees it: the entity name, the client class name
 * (null for generic records), and its client attributes, to-ones and
 * to-manys, each list a 4-byte count and the objects. Persistent: the
 * client names it back by its number alone (a saving proxy's description).
 */
public final class EntityClassDescription implements Coding {
    public final String entityName;
    public final String clientClassName;
    public final List<Attribute> attributes;
    public final List<Relationship> toOnes;
    public final List<Relationship> toManys;

    private EntityClassDescription(String entityName, String clientClassName, List<Attribute> attributes,
                                   List<Relationship> toOnes, List<Relationship> toManys) {
        this.entityName = entityName;
        this.clientClassName = clientClassName;
        this.attributes = attributes;
        this.toOnes = toOnes;
        this.toManys = toManys;
    }

    public List<String> attributeKeys() {
        List<String> keys = new ArrayList<>();
        for (Attribute a : attributes) keys.add(a.name);
        return keys;
    }

    public List<String> toOneKeys() {
        List<String> keys = new ArrayList<>();
        for (Relationship r : toOnes) keys.add(r.name);
        return keys;
    }

    public List<String> toManyKeys() {
        List<String> keys = new ArrayList<>();
        for (Relationship r : toManys) keys.add(r.name);
        return keys;
    }

    @Override
    public String wireName(ClassMapping mapping) {
        return mapping.name("EntityClassDescription");
    }

    @Override
    public boolean recordsCodingReferences() {
        return true;
    }

    /** The client sends back only descriptions the server gave it, by number. */
    @Override
    public void encodeWithCoder(ReferenceRecordingCoder coder) {
        throw new CoderException("a class description goes back to the server by its number only");
    }

    private static <T> List<T> list(ReferenceRecordingCoder coder, Class<T> kind) {
        int count = coder.decodeInt();
        if (count < 0) throw new CoderException("count " + count);
        List<T> items = new ArrayList<>();
        for (int i = 0; i < count; i++) items.add(kind.cast(coder.decodeObject()));
        return items;
    }

    public static EntityClassDescription decode(ReferenceRecordingCoder coder) {
        String entity = (String) coder.decodeObject();
        String clientClass = (String) coder.decodeObject();
        List<Attribute> attributes = list(coder, Attribute.class);
        List<Relationship> toOnes = list(coder, Relationship.class);
        List<Relationship> toManys = list(coder, Relationship.class);
        return new EntityClassDescription(entity, clientClass, attributes, toOnes, toManys);
    }
}
