// Moving qualifiers between entities (the category OVModelExtensions): each
// qualifier class rewrites its keys so that they hold from the destination
// of a relationship path, and any qualifier of a parent entity moves to a
// sub-entity along the parent relationships. Migration never changes the
// receiver: it answers a new qualifier, or the receiver where nothing moves.
#include <utility>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVQualifierKeyPaths.h"
#include "ovaccess/database/adaptor/OVQualifierParts.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVKeyComparisonQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNotQualifier.h"

namespace {

using ks::sel;
using ks::str;

OVQualifier* abstractMigration(OVQualifier* self, SEL cmd, OVEntity*, KSString*) {
  _OVRequestConcreteImplementation(self, cmd, self->isa);
}

OVQualifier* migratedKeyValue(OVKeyValueQualifier* self, KSString* key) {
  return ks::asClass<OVKeyValueQualifier>(self->isa)
      ->alloc()
      ->initWithKey_operatorSelector_value(key, self->_selector, self->_value)
      ->autorelease();
}

OVQualifier* migrateKeyValue(OVKeyValueQualifier* self, SEL, OVEntity* entity, KSString* path) {
  return migratedKeyValue(self, _TranslateKeyAcrossRelationshipPath(self->_key, path, entity));
}

OVQualifier* migrateKeyComparison(OVKeyComparisonQualifier* self, SEL, OVEntity* entity, KSString* path) {
  KSString* left = _TranslateKeyAcrossRelationshipPath(self->leftKey(), path, entity);
  KSString* right = _TranslateKeyAcrossRelationshipPath(self->rightKey(), path, entity);
  return ks::asClass<OVKeyComparisonQualifier>(self->isa)
      ->alloc()
      ->initWithLeftKey_operatorSelector_rightKey(left, self->selector(), right)
      ->autorelease();
}

// The keys of one migration's key-value parts as they read across the path.
// An or-qualifier of a batch's keys names one key in every part, and
// translating it reads the model (splitting and joining paths, finding
// relationships and joins) each time, so each distinct key is translated
// once per migration. Only parts that migrate by migrateKeyValue ask: a
// class or category that migrates its own way is sent the message.
struct KeyTranslations {
  OVEntity* entity;
  KSString* path;
  std::vector<std::pair<KSString*, KSString*>> known;

  static bool migratesByKeyValue(OVQualifier* part) {
    return class_lookupMethod(part->isa, sel<"qualifierMigratedFromEntity:relationshipPath:">()) ==
           reinterpret_cast<IMP>(migrateKeyValue);
  }

  KSString* of(KSString* key) {
    for (auto& [from, to] : known)
      if (from == key || (from && key && from->isEqualToString(key))) return to;
    KSString* translated = _TranslateKeyAcrossRelationshipPath(key, path, entity);
    known.emplace_back(key, translated);
    return translated;
  }
};

// The parts are migrated last first and kept in that order, so the new
// qualifier holds them reversed.
KSArray* migratedParts(KSArray* parts, OVEntity* entity, KSString* path) {
  uint32_t n = parts ? parts->count() : 0;
  std::vector<id> migrated;
  migrated.reserve(n);
  KeyTranslations keys{entity, path, {}};
  for (uint32_t i = n; i-- > 0;) {
    OVQualifier* part = ks::as<OVQualifier>(parts->objectAtIndex(i));
    OVQualifier* moved;
    if (KeyTranslations::migratesByKeyValue(part)) {
      auto* keyValue = ks::as<OVKeyValueQualifier>(part);
      moved = migratedKeyValue(keyValue, keys.of(keyValue->_key));
    } else {
      moved = part->qualifierMigratedFromEntity_relationshipPath(entity, path);
    }
    if (moved) migrated.push_back(ks::toId(moved));
  }
  return _OVQualifierPartsArray(migrated.data(), static_cast<uint32_t>(migrated.size()));
}

OVQualifier* migrateAnd(OVAndQualifier* self, SEL, OVEntity* entity, KSString* path) {
  return ks::asClass<OVAndQualifier>(self->isa)
      ->alloc()
      ->initWithQualifierArray(migratedParts(self->_qualifiers, entity, path))
      ->autorelease();
}

OVQualifier* migrateOr(OVOrQualifier* self, SEL, OVEntity* entity, KSString* path) {
  return ks::asClass<OVOrQualifier>(self->isa)
      ->alloc()
      ->initWithQualifierArray(migratedParts(self->_qualifiers, entity, path))
      ->autorelease();
}

OVQualifier* migrateNot(OVNotQualifier* self, SEL, OVEntity* entity, KSString* path) {
  OVQualifier* inner = self->qualifier()->qualifierMigratedFromEntity_relationshipPath(entity, path);
  return ks::asClass<OVNotQualifier>(self->isa)->alloc()->initWithQualifier(inner)->autorelease();
}

OVQualifier* migrateToSubEntity(OVQualifier* self, SEL, OVEntity* subEntity, OVEntity* parent) {
  if (subEntity == parent) return self;
  KSString* path = nullptr;
  for (OVEntity* at = subEntity; at && at != parent; at = at->parentEntity()) {
    OVRelationship* up = at->parentRelationship();
    if (!up) break;
    path = path ? KSString::class_()->stringWithFormat(str<"%@.%@">(), path, up->name()) : up->name();
  }
  if (!path) return self;
  return self->qualifierMigratedFromEntity_relationshipPath(parent, subEntity->_inverseRelationshipPathForPath(path));
}

}  // namespace

KS_REGISTER_CATEGORY(OVQualifier, OVModelExtensions,
                     {
                         ks::method<abstractMigration>("qualifierMigratedFromEntity:relationshipPath:"),
                     });
KS_REGISTER_CATEGORY(OVQualifier, OVModelExtensionsPrivate,
                     {
                         ks::method<migrateToSubEntity>("_qualifierMigratedToSubEntity:fromParentEntity:"),
                     });
KS_REGISTER_CATEGORY(OVKeyValueQualifier, OVModelExtensions,
                     {ks::method<migrateKeyValue>("qualifierMigratedFromEntity:relationshipPath:")});
KS_REGISTER_CATEGORY(OVKeyComparisonQualifier, OVModelExtensions,
                     {ks::method<migrateKeyComparison>("qualifierMigratedFromEntity:relationshipPath:")});
KS_REGISTER_CATEGORY(OVAndQualifier, OVModelExtensions,
                     {ks::method<migrateAnd>("qualifierMigratedFromEntity:relationshipPath:")});
KS_REGISTER_CATEGORY(OVOrQualifier, OVModelExtensions,
                     {ks::method<migrateOr>("qualifierMigratedFromEntity:relationshipPath:")});
KS_REGISTER_CATEGORY(OVNotQualifier, OVModelExtensions,
                     {ks::method<migrateNot>("qualifierMigratedFromEntity:relationshipPath:")});
