// The class methods of OVUtilities (OVUtilities.h). Every message to the
// editing context goes through ks::send, which answers nil for a nil
// receiver as the Java caller expects of a null context.
#include "java-bindings/ovaccess/OVUtilities.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVQualifier.h"
#include "runtime/ks_runtime.h"
#include "runtime/obrt.h"
#include "runtime/obrt_send.h"

namespace {

using ks::sel;

// ---- Fetching by a qualifier format and a Java array of its arguments.

OVFetchSpecification* fetchFor(KSString* entityName, KSString* format, KSArray* args) {
  OVQualifier* qualifier = OVQualifier::class_()->qualifierWithQualifierFormat_arguments(format, args);
  return OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(entityName,
                                                                                                  qualifier, nil);
}

id objectsWithFormat(id, SEL, id ec, KSString* entityName, KSString* format, KSArray* args) {
  return ks::send<id>(ec, sel<"objectsWithFetchSpecification:">(), fetchFor(entityName, format, args));
}

id rawRowsWithFormat(id, SEL, id ec, KSString* entityName, KSString* format, KSArray* args) {
  OVFetchSpecification* fetch = fetchFor(entityName, format, args);
  fetch->setFetchesRawRows(YES);
  return ks::send<id>(ec, sel<"objectsWithFetchSpecification:">(), fetch);
}

// The one object of row 4's answer; sent to the receiving class, so that a
// subclass's fetch is the one counted.
id objectWithFormat(id self, SEL cmd, id ec, KSString* entityName, KSString* format, KSArray* args) {
  auto* objects = ks::send<KSArray*>(self, sel<"editingContext:objectsForEntityNamed:qualifierFormat:args:">(), ec,
                                     entityName, format, args);
  uint32_t count = objects ? objects->count() : 0;
  if (count == 0)
    ks::raise(KSObjectNotAvailableException, "%s: No item selected for entity %@ qualified by %@", sel_getName(cmd),
              entityName, format);
  if (count > 1)
    ks::raise(OVMoreThanOneException, "%s: Selected more than one item for entity %@ qualified by %@",
              sel_getName(cmd), entityName, format);
  return objects->objectAtIndex(0);
}

// ---- Forwarding, the context's arguments in its selector's order.

id objectsForEntityNamed(id, SEL, id ec, id name) { return ks::send<id>(ec, sel<"objectsForEntityNamed:">(), name); }
id objectsOfClass(id, SEL, id ec, Class cls) { return ks::send<id>(ec, sel<"objectsOfClass:">(), cls); }
id objectsWithFetchNamed(id, SEL, id ec, id entity, id fetch, id bindings) {
  return ks::send<id>(ec, sel<"objectsWithFetchSpecificationNamed:entityNamed:bindings:">(), fetch, entity, bindings);
}
id objectsMatchingKey(id, SEL, id ec, id entity, id key, id value) {
  return ks::send<id>(ec, sel<"objectsMatchingValue:forKey:entityNamed:">(), value, key, entity);
}
id objectsMatchingValues(id, SEL, id ec, id entity, id values) {
  return ks::send<id>(ec, sel<"objectsMatchingValues:entityNamed:">(), values, entity);
}
id objectWithFetchNamed(id, SEL, id ec, id entity, id fetch, id bindings) {
  return ks::send<id>(ec, sel<"objectWithFetchSpecificationNamed:entityNamed:bindings:">(), fetch, entity, bindings);
}
id objectMatchingKey(id, SEL, id ec, id entity, id key, id value) {
  return ks::send<id>(ec, sel<"objectMatchingValue:forKey:entityNamed:">(), value, key, entity);
}
id objectMatchingValues(id, SEL, id ec, id entity, id values) {
  return ks::send<id>(ec, sel<"objectMatchingValues:entityNamed:">(), values, entity);
}
id objectWithPrimaryKeyValue(id, SEL, id ec, id entity, id value) {
  return ks::send<id>(ec, sel<"objectWithPrimaryKeyValue:entityNamed:">(), value, entity);
}
id objectWithPrimaryKey(id, SEL, id ec, id entity, id key) {
  return ks::send<id>(ec, sel<"objectWithPrimaryKey:entityNamed:">(), key, entity);
}
id rawRowsMatchingKey(id, SEL, id ec, id entity, id key, id value) {
  return ks::send<id>(ec, sel<"rawRowsMatchingValue:forKey:entityNamed:">(), value, key, entity);
}
id rawRowsMatchingValues(id, SEL, id ec, id entity, id values) {
  return ks::send<id>(ec, sel<"rawRowsMatchingValues:entityNamed:">(), values, entity);
}
id rawRowsForSQL(id, SEL, id ec, id model, id sql) {
  return ks::send<id>(ec, sel<"rawRowsWithSQL:modelNamed:">(), sql, model);
}
id rawRowsForProcedure(id, SEL, id ec, id name, id arguments) {
  return ks::send<id>(ec, sel<"rawRowsWithStoredProcedureNamed:arguments:">(), name, arguments);
}
id executeProcedure(id, SEL, id ec, id name, id arguments) {
  return ks::send<id>(ec, sel<"executeStoredProcedureNamed:arguments:">(), name, arguments);
}
id objectFromRawRow(id, SEL, id ec, id entity, id row) {
  return ks::send<id>(ec, sel<"objectFromRawRow:entityNamed:">(), row, entity);
}
id databaseContextForModelNamed(id, SEL, id ec, id name) {
  return ks::send<id>(ec, sel<"databaseContextForModelNamed:">(), name);
}
void connectWithModelNamed(id, SEL, id ec, id name, id info) {
  ks::send<void>(ec, sel<"connectWithModelNamed:connectionDictionaryOverrides:">(), name, info);
}
id primaryKeyForObject(id, SEL, id ec, id object) { return ks::send<id>(ec, sel<"primaryKeyForObject:">(), object); }
id destinationKey(id, SEL, id ec, id object, id relationship) {
  return ks::send<id>(ec, sel<"destinationKeyForSourceObject:relationshipNamed:">(), object, relationship);
}
id localInstanceOfObject(id, SEL, id ec, id object) {
  return ks::send<id>(ec, sel<"localInstanceOfObject:">(), object);
}
id localInstancesOfObjects(id, SEL, id ec, id objects) {
  return ks::send<id>(ec, sel<"localInstancesOfObjects:">(), objects);
}
id modelGroup(id, SEL, id ec) { return ks::send<id>(ec, sel<"modelGroup">()); }
id entityNamed(id, SEL, id ec, id name) { return ks::send<id>(ec, sel<"entityNamed:">(), name); }
id entityForClass(id, SEL, id ec, Class cls) { return ks::send<id>(ec, sel<"entityForClass:">(), cls); }
id entityForObject(id, SEL, id ec, id object) { return ks::send<id>(ec, sel<"entityForObject:">(), object); }

}  // namespace

KS_CLASS_DEFINITION(OVUtilities, KSObject);
KS_REGISTER_CLASS(
    OVUtilities, {},
    {ks::method<objectsForEntityNamed>("editingContext:objectsForEntityNamed:"),
     ks::method<objectsOfClass>("editingContext:objectsOfClass:"),
     ks::method<objectsWithFetchNamed>("editingContext:objectsWithEntityNamed:fetchSpecificationNamed:bindings:"),
     ks::method<objectsWithFormat>("editingContext:objectsForEntityNamed:qualifierFormat:args:"),
     ks::method<objectsMatchingKey>("editingContext:objectsForEntityName:matchingKey:value:"),
     ks::method<objectsMatchingValues>("editingContext:objectsForEntityName:matchingValues:"),
     ks::method<objectWithFetchNamed>("editingContext:objectWithEntityNamed:fetchSpecificationNamed:bindings:"),
     ks::method<objectWithFormat>("editingContext:objectForEntityNamed:qualifierFormat:args:"),
     ks::method<objectMatchingKey>("editingContext:objectForEntityNamed:matchingKey:value:"),
     ks::method<objectMatchingValues>("editingContext:objectForEntityName:matchingValues:"),
     ks::method<objectWithPrimaryKeyValue>("editingContext:objectForEntityName:primaryKeyValue:"),
     ks::method<objectWithPrimaryKey>("editingContext:objectForEntityName:primaryKey:"),
     ks::method<rawRowsWithFormat>("editingContext:rawRowsForEntityName:qualifierFormat:args:"),
     ks::method<rawRowsMatchingKey>("editingContext:rawRowsForEntityName:matchingKey:value:"),
     ks::method<rawRowsMatchingValues>("editingContext:rawRowsForEntityName:matchingValues:"),
     ks::method<rawRowsForSQL>("editingContext:rawRowsForModelName:SQL:"),
     ks::method<rawRowsForProcedure>("editingContext:rawRowsForStoredProcedureNamed:arguments:"),
     ks::method<executeProcedure>("editingContext:executeStoredProcedureNamed:arguments:"),
     ks::method<objectFromRawRow>("editingContext:objectForEntityName:rawRow:"),
     ks::method<databaseContextForModelNamed>("editingContext:databaseContextForModelNamed:"),
     ks::method<connectWithModelNamed>("editingContext:connectWithModelNamed:connectionInfo:"),
     ks::method<primaryKeyForObject>("editingContext:primaryKeyForObject:"),
     ks::method<destinationKey>("editingContext:destinationKeyForSourceObject:relationshipNamed:"),
     ks::method<localInstanceOfObject>("editingContext:localInstanceOfObject:"),
     ks::method<localInstancesOfObjects>("editingContext:localInstancesOfObjects:"),
     ks::method<modelGroup>("editingContextModelGroup:"),
     ks::method<entityNamed>("editingContext:entityNamed:"),
     ks::method<entityForClass>("editingContext:entityForClass:"),
     ks::method<entityForObject>("editingContext:entityForObject:")},
    {});
