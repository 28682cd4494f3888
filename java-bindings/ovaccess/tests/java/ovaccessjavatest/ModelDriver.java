package ovaccessjavatest;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSMutableDictionary;
import brisen.amberlin.keelson.KSSelector;
import brisen.amberlin.ovaccess.OVAttribute;
import brisen.amberlin.ovaccess.OVEntity;
import brisen.amberlin.ovaccess.OVEntityClassDescription;
import brisen.amberlin.ovaccess.OVJoin;
import brisen.amberlin.ovaccess.OVModel;
import brisen.amberlin.ovaccess.OVModelGroup;
import brisen.amberlin.ovaccess.OVRelationship;
import brisen.amberlin.ovaccess.OVStoredProcedure;
import brisen.amberlin.ovcontrol.OVObjectStoreCoordinator;
import drivercases.DriverCases;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Function;
import java.util.function.Predicate;

/**
 * The model classes from Java: a model built, written into a directory and
 * read back, model groups, the entity's list setters and the properties'
 * rows. Each run answers "N passed, M failed" followed by a line per
 * failure.
 */
public final class ModelDriver extends DriverCases {
    private ModelDriver() {
    }

    private static KSMutableDictionary plist(String... pairs) {
        KSMutableDictionary plist = new KSMutableDictionary();
        for (int i = 0; i < pairs.length; i += 2) {
            plist.setObjectForKey(pairs[i + 1], pairs[i]);
        }
        return plist;
    }

    /** The names of a runtime array of model objects, read through their own natives. */
    private static List<String> names(Object array, Function<Object, String> name) {
        List<String> names = new ArrayList<>();
        KSArray members = (KSArray) array;
        for (int i = 0; i < members.count(); ++i) {
            names.add(name.apply(members.objectAtIndex(i)));
        }
        return names;
    }

    /** The name of an attribute or a relationship. */
    private static String propertyName(Object property) {
        return property instanceof OVRelationship ? ((OVRelationship) property).name()
                                                  : ((OVAttribute) property).name();
    }

    private static List<String> strings(Object array) {
        return names(array, String.class::cast);
    }

    private static OVAttribute attribute(OVEntity entity, String name, String column, String externalType,
                                         String valueClass, String valueType) {
        OVAttribute attribute = new OVAttribute(plist("name", name), entity);
        attribute.setColumnName(column);
        attribute.setExternalType(externalType);
        attribute.setValueClassName(valueClass);
        if (valueType != null) {
            attribute.setValueType(valueType);
        }
        entity.addAttribute(attribute);
        return attribute;
    }

    /**
     * Shop: Order (orderID, note, total) to many Line (lineID, orderID)
     * through "lines", and the stored procedure fetchTotals.
     */
    private static OVModel shop() throws Failure {
        OVModel model = new OVModel(new KSMutableDictionary(), null);
        model.setAdaptorName("ODBC");
        OVEntity order = new OVEntity(plist("name", "Order", "className", "OVGenericRecord", "externalName", "ORDERS"),
                                      model);
        check(order.model() == model, "the entity's owner is its model");
        OVAttribute orderID = attribute(order, "orderID", "ORDER_ID", "INTEGER", "KSNumber", "i");
        OVAttribute note = attribute(order, "note", "NOTE", "VARCHAR", "KSString", null);
        note.setWidth(40);
        note.setAllowsNull(true);
        OVAttribute total = attribute(order, "total", "TOTAL", "NUMERIC", "KSDecimalNumber", null);
        total.setPrecision(10);
        total.setScale(2);
        total.setAllowsNull(false);
        check(order.setPrimaryKeyAttributes(array(orderID)), "Order's primary key");
        check(order.setClassProperties(array(note, total)), "Order's class properties");
        model.addEntity(order);

        OVEntity line = new OVEntity(plist("name", "Line", "className", "OVGenericRecord", "externalName", "LINES"),
                                     model);
        OVAttribute lineID = attribute(line, "lineID", "LINE_ID", "INTEGER", "KSNumber", "i");
        OVAttribute lineOrder = attribute(line, "orderID", "ORDER_ID", "INTEGER", "KSNumber", "i");
        check(line.setPrimaryKeyAttributes(array(lineID)), "Line's primary key");
        model.addEntity(line);

        OVRelationship lines = new OVRelationship(plist("name", "lines"), order);
        lines.setToMany(true);
        lines.setDeleteRule(2);
        lines.addJoin(new OVJoin(orderID, lineOrder));
        order.addRelationship(lines);

        OVStoredProcedure fetchTotals = new OVStoredProcedure("fetchTotals");
        fetchTotals.setExternalName("FETCH_TOTALS");
        model.addStoredProcedure(fetchTotals);
        return model;
    }

    private static void expectShop(OVModel model, String what) throws Failure {
        equal(List.of("Line", "Order"), strings(model.entityNames()), what + ": the entity names");
        OVEntity order = (OVEntity) model.entityNamed("Order");
        check(order != null, what + ": no Order");
        equal("ORDERS", order.externalName(), what + ": Order's table");
        equal(List.of("note", "orderID", "total"), names(order.attributes(), a -> ((OVAttribute) a).name()),
              what + ": Order's attributes");
        equal(List.of("orderID"), strings(order.primaryKeyAttributeNames()), what + ": Order's primary key");
        OVAttribute note = (OVAttribute) order.attributeNamed("note");
        equal(40, note.width(), what + ": note's width");
        equal("KSString", note.valueClassName(), what + ": note's value class");
        equal("NOTE", note.columnName(), what + ": note's column");
        check(note.allowsNull(), what + ": note allows null");
        OVAttribute total = (OVAttribute) order.attributeNamed("total");
        equal("KSDecimalNumber", total.valueClassName(), what + ": total's value class");
        equal(10, total.precision(), what + ": total's precision");
        equal(2, total.scale(), what + ": total's scale");
        check(!total.allowsNull(), what + ": total does not allow null");
        check(!((OVAttribute) order.attributeNamed("orderID")).allowsNull(), what + ": a key allows no null");

        OVRelationship lines = (OVRelationship) order.relationshipNamed("lines");
        check(lines != null, what + ": no relationship lines");
        check(lines.isToMany(), what + ": lines is to-many");
        equal(2, lines.deleteRule(), what + ": lines' delete rule");
        equal("Line", ((OVEntity) lines.destinationEntity()).name(), what + ": lines' destination");
        KSArray joins = (KSArray) lines.joins();
        equal(1, joins.count(), what + ": lines' joins");
        OVJoin join = (OVJoin) joins.objectAtIndex(0);
        OVAttribute source = (OVAttribute) join.sourceAttribute();
        OVAttribute destination = (OVAttribute) join.destinationAttribute();
        equal("orderID", source.name(), what + ": the join's source");
        check(source.entity() == order, what + ": the join's source is Order's");
        equal("orderID", destination.name(), what + ": the join's destination");
        equal("Line", ((OVEntity) destination.entity()).name(), what + ": the join's destination entity");

        equal(List.of("fetchTotals"), strings(model.storedProcedureNames()), what + ": the procedures");
        OVStoredProcedure procedure = (OVStoredProcedure) model.storedProcedureNamed("fetchTotals");
        equal("FETCH_TOTALS", procedure.externalName(), what + ": the procedure's external name");
        check(procedure.model() == model, what + ": the procedure's model");
    }

    /**
     * The model built from Java, written to dir/Shop.ovmodeld, and read back
     * by the constructor from a path and by the one from a table of
     * contents and a path.
     */
    public static String runBuilding(String dir) {
        ModelDriver driver = new ModelDriver();
        String path = dir + "/Shop.ovmodeld";
        driver.run("built, written and read back", () -> {
            OVModel built = shop();
            expectShop(built, "built");
            built.writeToFile(path);
            equal("Shop", built.name(), "the name writing gave");
            equal(path, built.path(), "the path writing gave");
            OVModel read = new OVModel(path);
            equal("Shop", read.name(), "the read model's name");
            equal("ODBC", read.adaptorName(), "the read model's adaptor");
            expectShop(read, "read back");
        });
        driver.run("a table of contents and a path", () -> {
            KSMutableDictionary toc = new KSMutableDictionary();
            new OVModel(path).encodeTableOfContentsIntoPropertyList(toc);
            OVModel model = new OVModel(toc, path);
            equal("Shop", model.name(), "the name from the path");
            expectShop(model, "from its table of contents");
        });
        driver.run("a missing path throws the converted exception", () -> {
            throwsKSException("KSInvalidArgumentException", () -> new OVModel(dir + "/Missing.ovmodeld"),
                              "a missing model directory");
            throwsKSException("KSInvalidArgumentException", () -> new OVModel((String) null), "a null path");
        });
        return driver.answer();
    }

    /** Writes the model Shop into dir, for the cases that read it. */
    public static void writeShop(String dir) throws Failure {
        shop().writeToFile(dir + "/Shop.ovmodeld");
    }

    /** Model groups: adding by path and the class side, on the model written to dir by runBuilding. */
    public static String runGroups(String dir) {
        ModelDriver driver = new ModelDriver();
        String path = dir + "/Shop.ovmodeld";
        driver.run("addModelWithPath answers the added model", () -> {
            OVModelGroup group = new OVModelGroup();
            Object added = group.addModelWithPath(path);
            check(added instanceof OVModel, "addModelWithPath answered " + added);
            equal("Shop", ((OVModel) added).name(), "the added model's name");
            check(group.modelNamed("Shop") == added, "modelNamed finds it");
            check(group.modelWithPath(path) == added, "modelWithPath finds it");
            check(((OVModel) added).modelGroup() == group, "the model's group");
            equal(List.of("Shop"), strings(group.modelNames()), "the group's model names");
            equal("Order", ((OVEntity) group.entityNamed("Order")).name(), "an entity found through the group");
            equal("fetchTotals", ((OVStoredProcedure) group.storedProcedureNamed("fetchTotals")).name(),
                  "a procedure found through the group");
            group.removeModel(added);
            equal(0, ((KSArray) group.models()).count(), "the models after removeModel");
        });
        driver.run("addModelWithPath of a path that makes no model adds nothing", () -> {
            OVModelGroup group = new OVModelGroup();
            throwsKSException("KSInvalidArgumentException", () -> group.addModelWithPath(dir + "/Missing.ovmodeld"),
                              "a missing model directory");
            equal(0, ((KSArray) group.models()).count(), "the group's models");
        });
        driver.run("the class side works without a group object", () -> {
            Object global = OVModelGroup.globalModelGroup();
            check(global instanceof OVModelGroup, "globalModelGroup answered " + global);
            check(OVModelGroup.globalModelGroup() == global, "the global group is made once");
            Object before = OVModelGroup.defaultGroup();
            check(before instanceof OVModelGroup, "defaultGroup answered " + before);
            OVModelGroup mine = new OVModelGroup();
            OVModelGroup.setDefaultGroup(mine);
            try {
                check(OVModelGroup.defaultGroup() == mine, "the default group set");
            } finally {
                OVModelGroup.setDefaultGroup(before);
            }
            check(OVModelGroup.defaultGroup() == before, "the default group given back");
            equal(null, OVModelGroup.classDelegate(), "no class delegate at first");
        });
        return driver.answer();
    }

    /** The entity's list setters, name and batch rows and class description, on the model written to dir. */
    public static String runEntities(String dir) {
        ModelDriver driver = new ModelDriver();
        OVModel model = new OVModel(dir + "/Shop.ovmodeld");
        OVEntity order = (OVEntity) model.entityNamed("Order");
        OVEntity line = (OVEntity) model.entityNamed("Line");
        OVAttribute note = (OVAttribute) order.attributeNamed("note");
        OVAttribute total = (OVAttribute) order.attributeNamed("total");
        OVAttribute orderID = (OVAttribute) order.attributeNamed("orderID");
        OVAttribute foreign = (OVAttribute) line.attributeNamed("lineID");
        final class Setter {
            final String name;
            final Predicate<KSArray> set;
            final Function<OVEntity, Object> read;
            final KSArray accepted;

            Setter(String name, Predicate<KSArray> set, Function<OVEntity, Object> read, KSArray accepted) {
                this.name = name;
                this.set = set;
                this.read = read;
                this.accepted = accepted;
            }
        }
        Setter[] setters = {
            new Setter("setClassProperties", order::setClassProperties, OVEntity::classProperties, array(total)),
            new Setter("setPrimaryKeyAttributes", order::setPrimaryKeyAttributes, OVEntity::primaryKeyAttributes,
                       array(orderID, note)),
            new Setter("setAttributesUsedForLocking", order::setAttributesUsedForLocking,
                       OVEntity::attributesUsedForLocking, array(orderID)),
        };
        for (Setter setter : setters) {
            driver.run(setter.name + " refuses another entity's property", () -> {
                List<String> before = names(setter.read.apply(order), ModelDriver::propertyName);
                check(!setter.set.test(array(total, foreign)), "a list with Line's lineID was taken");
                equal(before, names(setter.read.apply(order), ModelDriver::propertyName), "the list after");
                check(setter.set.test(setter.accepted), "a list of Order's own was refused");
                equal(names(setter.accepted, ModelDriver::propertyName),
                      names(setter.read.apply(order), ModelDriver::propertyName), "the list taken");
            });
        }
        driver.run("maxNumberOfInstancesToBatchFetch set and read", () -> {
            equal(0, order.maxNumberOfInstancesToBatchFetch(), "the count at first");
            order.setMaxNumberOfInstancesToBatchFetch(25);
            equal(25, order.maxNumberOfInstancesToBatchFetch(), "the count set");
        });
        driver.run("names, flags and look-ups", () -> {
            order.setExternalName("ORDER_HEADERS");
            equal("ORDER_HEADERS", order.externalName(), "the external name");
            check(!order.isReadOnly(), "read-only at first");
            order.setReadOnly(true);
            check(order.isReadOnly(), "read-only after setReadOnly");
            equal(null, order.attributeNamed("missing"), "a missing attribute");
            equal(null, order.attributeNamed(null), "attributeNamed of null");
            check(order.isValidClassProperty(note), "note is a valid class property");
            check(!order.isValidClassProperty(foreign), "Line's attribute is no class property of Order");
        });
        driver.run("an entity class description answers its entity", () -> {
            OVEntityClassDescription description = new OVEntityClassDescription(order);
            check(description.entity() == order, "the description's entity");
            equal("Order", description.entityName(), "the description's entity name");
        });
        return driver.answer();
    }

    /** The attribute's selector rows, joins and stored procedures, on the model written to dir. */
    public static String runProperties(String dir) {
        ModelDriver driver = new ModelDriver();
        OVModel model = new OVModel(dir + "/Shop.ovmodeld");
        OVEntity order = (OVEntity) model.entityNamed("Order");
        OVEntity line = (OVEntity) model.entityNamed("Line");
        driver.run("a join answers its attributes and the reversed join is reciprocal", () -> {
            OVAttribute a = (OVAttribute) order.attributeNamed("orderID");
            OVAttribute b = (OVAttribute) line.attributeNamed("orderID");
            OVJoin join = new OVJoin(a, b);
            check(join.sourceAttribute() == a, "the source attribute");
            check(join.destinationAttribute() == b, "the destination attribute");
            check(join.isReciprocalToJoin(new OVJoin(b, a)), "the reversed join");
        });
        driver.run("valueFactoryMethod and adaptorValueConversionMethod as selectors and as null", () -> {
            OVAttribute note = (OVAttribute) order.attributeNamed("note");
            equal(null, note.valueFactoryMethod(), "no factory method");
            equal(null, note.adaptorValueConversionMethod(), "no conversion method");
            note.setValueFactoryMethodName("stringWithString:");
            note.setAdaptorValueConversionMethodName("description");
            equal("stringWithString:", note.valueFactoryMethodName(), "the factory method's name");
            KSSelector factory = note.valueFactoryMethod();
            check(factory != null, "no factory selector");
            equal("stringWithString:", factory.name(), "the factory selector's name");
            KSSelector conversion = note.adaptorValueConversionMethod();
            check(conversion != null, "no conversion selector");
            equal("description", conversion.name(), "the conversion selector's name");
            note.setValueFactoryMethodName(null);
            equal(null, note.valueFactoryMethod(), "the factory method cleared");
        });
        driver.run("a stored procedure made from a name answers it", () -> {
            OVStoredProcedure procedure = new OVStoredProcedure("closeDay");
            equal("closeDay", procedure.name(), "the name");
            equal(null, procedure.model(), "no model yet");
            OVAttribute day = new OVAttribute(plist("name", "day", "columnName", "DAY"), procedure);
            procedure.setArguments(array(day));
            equal(List.of("day"), names(procedure.arguments(), a -> ((OVAttribute) a).name()), "the arguments");
        });
        driver.run("a relationship's rows", () -> {
            OVRelationship lines = (OVRelationship) order.relationshipNamed("lines");
            check(lines.entity() == order, "the relationship's entity");
            equal(List.of("orderID"), names(lines.sourceAttributes(), a -> ((OVAttribute) a).name()),
                  "the source attributes");
            check(!lines.isFlattened(), "not flattened");
            lines.setNumberOfToManyFaultsToBatchFetch(7);
            equal(7, lines.numberOfToManyFaultsToBatchFetch(), "the batch count");
            lines.setOwnsDestination(true);
            check(lines.ownsDestination(), "owns its destination");
        });
        return driver.answer();
    }

    /** The rows that send the library's bridge category selectors. */
    public static String runCategoryRows(String dir) {
        ModelDriver driver = new ModelDriver();
        OVModel model = new OVModel(dir + "/Shop.ovmodeld");
        driver.run("setModelGroup then modelGroupForObjectStoreCoordinator", () -> {
            OVObjectStoreCoordinator given = new OVObjectStoreCoordinator();
            OVModelGroup group = new OVModelGroup();
            OVModelGroup.setModelGroup(group, given);
            check(OVModelGroup.modelGroupForObjectStoreCoordinator(given) == group, "the group given");
            check(OVModelGroup.modelGroupForObjectStoreCoordinator(new OVObjectStoreCoordinator())
                      == OVModelGroup.defaultGroup(), "a coordinator never given a group");
        });
        driver.run("the two name conversions", () -> {
            equal("OrderLine", OVEntity.nameForExternalName("ORDER_LINE", "_", true), "initial caps");
            equal("orderLine", OVEntity.nameForExternalName("ORDER_LINE", "_", false), "no initial caps");
            equal("ORDER_LINE", OVEntity.externalNameForInternalName("orderLine", "_", true), "all caps");
            equal("order_line", OVEntity.externalNameForInternalName("orderLine", "_", false), "no caps");
        });
        driver.run("schemaBasedQualifier answers a qualifier", () -> {
            OVEntity order = (OVEntity) model.entityNamed("Order");
            Object key = order.qualifierForPrimaryKey(plist("orderID", "7"));
            check(key != null, "no primary key qualifier");
            check(order.schemaBasedQualifier(key) != null, "no schema-based qualifier");
        });
        return driver.answer();
    }
}
