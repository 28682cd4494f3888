package brisen.client.ovjavaclient;

import java.util.HashMap;
import java.util.HashSet;
import java.util.Map;
import java.util.Set;

import brisen.client.keelson.Notification;
import brisen.client.ovaccess.Attribute;
import brisen.client.ovaccess.EntityClassDescription;
import brisen.client.ovaccess.Relationship;
import brisen.client.ovcontrol.KeyGlobalID;
import brisen.client.ovcontrol.KeySubclassGlobalID;
import brisen.client.ovcontrol.Null;
import brisen.client.ovcontrol.TemporaryGlobalID;

/**
 * The wire names of the client's classes and the readers of the bodies it
 * takes. Java's own strings, lists, maps and byte arrays stand for the
 * server's strings, arrays, dictionaries and data; every other value is a
 * class of this client named as the server's ClassMapping.plist names it.
 * A name without a reader cannot be read: the client makes nothing the
 * mapping does not list.
 */
public final class ClassMapping {
    private final Map<String, Decoder> readers = new HashMap<>();
    private final Set<String> persistent = new HashSet<>();
    private final String prefix;

    /** Names every class "prefix.Short" with the shipped packages when prefix is null. */
    private ClassMapping(String prefix) {
        this.prefix = prefix;
    }

    /** The mapping the server ships. */
    public static ClassMapping shipped() {
        ClassMapping m = new ClassMapping(null);
        m.standardReaders();
        return m;
    }

    /** Every class named "prefix.Short" (the server's test mapping uses "client"). */
    public static ClassMapping withPrefix(String prefix) {
        ClassMapping m = new ClassMapping(prefix);
        m.standardReaders();
        return m;
    }

    private static String packageOf(String shortName) {
        switch (shortName) {
            case "String": case "MutableString": case "Array": case "MutableArray": case "Dictionary":
            case "MutableDictionary": case "Number": case "DecimalNumber": case "Data": case "MutableData":
            case "Date": case "CalendarDate": case "Notification":
                return "brisen.client.keelson";
            case "EntityClassDescription": case "Attribute": case "Relationship":
                return "brisen.client.ovaccess";
            case "ServerInvocation": case "ServerOVInvocation": case "ServerReturnValue": case "CompleteProxy":
            case "ReferenceProxy": case "SavingProxy":
                return "brisen.client.ovjavaclient";
            default:
                return "brisen.client.ovcontrol";
        }
    }

    /** The wire name of a class by its short name. */
    public String name(String shortName) {
        return (prefix != null ? prefix : packageOf(shortName)) + "." + shortName;
    }

    public void register(String shortName, Decoder reader, boolean recordsReferences) {
        readers.put(name(shortName), reader);
        if (recordsReferences) persistent.add(name(shortName));
    }

    Decoder readerFor(String wireName) {
        return readers.get(wireName);
    }

    boolean recordsReferences(String wireName) {
        return persistent.contains(wireName);
    }

    private void standardReaders() {
        Decoder string = c -> c.decodeString();
        register("String", string, false);
        register("MutableString", string, false);
        Decoder array = c -> c.decodeArrayBody();
        register("Array", array, false);
        register("MutableArray", array, false);
        Decoder dictionary = c -> c.decodeDictionaryBody();
        register("Dictionary", dictionary, false);
        register("MutableDictionary", dictionary, false);
        Decoder data = c -> c.decodeDataObject();
        register("Data", data, false);
        register("MutableData", data, false);
        register("Number", brisen.client.keelson.Number::decode, false);
        register("Notification", Notification::decode, false);
        register("Null", c -> Null.NULL, false);
        register("KeyGlobalID", KeyGlobalID::decode, true);
        register("KeySubclassGlobalID", KeySubclassGlobalID::decode, true);
        register("TemporaryGlobalID", TemporaryGlobalID::decode, false);
        register("EntityClassDescription", EntityClassDescription::decode, true);
        register("Attribute", Attribute::decode, false);
        register("Relationship", Relationship::decode, false);
        register("ServerReturnValue", ServerReturnValue::decode, false);
        register("CompleteProxy", CompleteProxy::decode, false);
        register("ReferenceProxy", ReferenceProxy::decode, true);
    }
}
