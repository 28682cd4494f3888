// The category OVQualifierSQLGeneration, part two: comparisons of a
// relationship (with an object, or with another relationship) rewritten as
// comparisons of the foreign-key columns, so that SQL can express them. A
// relationship compared with null becomes "is NULL" on each foreign key; an
// object compared must be saved in an editing context, else the key raises.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVQualifierKeyPaths.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVKeyComparisonQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNull.h"

namespace {

// The key values of the object compared with a relationship, as its store
// knows them; raises when it has none to give.
KSDictionary* savedKeyValues(SEL cmd, KSString* key, id object, KSArray* keys) {
  auto* ec = ks::as<OVEditingContext>(ks::rootFace(object)->editingContext());
  if (!ec)
    ks::raise(KSInvalidArgumentException,
              "%@: the object compared with relationship key '%@' is in no editing context", KSStringFromSelector(cmd),
              key);
  OVGlobalID* gid = ec->globalIDForObject(object);
  KSDictionary* values = nullptr;
  if (gid && !gid->isTemporary())
    values = ks::send<KSDictionary*>(ec->rootObjectStore(), ks::sel<"valuesForKeys:object:">(), keys, object);
  bool complete = values != nullptr;
  for (uint32_t i = 0; complete && i < keys->count(); i++) {
    id value = values->objectForKey(keys->objectAtIndex(i));
    complete = value && value != OVNull::class_()->null();
  }
  if (!complete)
    ks::raise(KSInvalidArgumentException,
              "%@: the object compared with relationship key '%@' has no saved key values (it was never saved)",
              KSStringFromSelector(cmd), key);
  return values;
}

OVQualifier* conjoined(KSMutableArray* parts) {
  if (parts->count() == 1) return ks::as<OVQualifier>(parts->objectAtIndex(0));
  return OVAndQualifier::class_()->alloc()->initWithQualifierArray(parts)->autorelease();
}

OVQualifier* keyValueSchemaBased(OVKeyValueQualifier* self, SEL _cmd, OVEntity* entity) {
  KSString* key = self->key();
  OVRelationship* relationship = entity->relationshipForPath(key);
  if (!relationship) return self;
  if (relationship->isFlattened()) relationship = relationship->lastRelationship();
  KSArray* joins = relationship->joins();
  KSMutableArray* joinKeys = KSMutableArray::class_()->arrayWithCapacity(joins->count());
  for (uint32_t i = joins->count(); i-- > 0;)
    joinKeys->addObject(ks::as<OVJoin>(joins->objectAtIndex(i))->destinationAttribute()->name());
  id value = self->value();
  OVNull* null = OVNull::class_()->null();
  // Null stands for no row: every foreign key is NULL, with no object to ask.
  KSDictionary* values = value && value != null ? savedKeyValues(_cmd, key, value, joinKeys) : nullptr;
  KSMutableArray* parts = KSMutableArray::class_()->arrayWithCapacity(joinKeys->count());
  for (uint32_t i = 0; i < joinKeys->count(); i++) {
    KSString* joinKey = ks::as<KSString>(joinKeys->objectAtIndex(i));
    id keyValue = values ? values->objectForKey(joinKey) : null;
    OVKeyValueQualifier* part = OVKeyValueQualifier::class_()->alloc()->initWithKey_operatorSelector_value(
        _OptimizeQualifierKeyPath(entity, key, joinKey), self->selector(), keyValue);
    parts->addObject(part->autorelease());
  }
  if (!parts->count()) return nullptr;
  return conjoined(parts);
}

OVQualifier* keyComparisonSchemaBased(OVKeyComparisonQualifier* self, SEL, OVEntity* entity) {
  KSString* left = _FlattenRelationshipPath(self->leftKey(), entity);
  KSString* right = _FlattenRelationshipPath(self->rightKey(), entity);
  OVRelationship* relationship = entity->relationshipForPath(left);
  if (!relationship) return self;
  KSArray* joins = relationship->joins();
  KSMutableArray* parts = KSMutableArray::class_()->arrayWithCapacity(joins->count());
  for (uint32_t i = 0; i < joins->count(); i++) {
    KSString* name = ks::as<OVJoin>(joins->objectAtIndex(i))->destinationAttribute()->name();
    OVKeyComparisonQualifier* part =
        ks::asClass<OVKeyComparisonQualifier>(self->getClass())
            ->alloc()
            ->initWithLeftKey_operatorSelector_rightKey(_OptimizeQualifierKeyPath(entity, left, name),
                                                        self->selector(),
                                                        _OptimizeQualifierKeyPath(entity, right, name));
    parts->addObject(part->autorelease());
  }
  if (!parts->count()) return nullptr;
  return conjoined(parts);
}

}  // namespace

bool ov::rewritesForSchemaByKey(Class cls) {
  return class_lookupMethod(cls, ks::sel<"schemaBasedQualifierWithRootEntity:">()) ==
         reinterpret_cast<IMP>(keyValueSchemaBased);
}

KS_REGISTER_CATEGORY(OVKeyValueQualifier, OVQualifierSQLGenerationKeys,
                     {ks::method<keyValueSchemaBased>("schemaBasedQualifierWithRootEntity:")});
KS_REGISTER_CATEGORY(OVKeyComparisonQualifier, OVQualifierSQLGenerationKeys,
                     {ks::method<keyComparisonSchemaBased>("schemaBasedQualifierWithRootEntity:")});
