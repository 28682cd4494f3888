// Rows turned into identities and back: global IDs from rows (plain, or in
// an inheritance hierarchy naming the root entity, the best entity known
// and, once final, the sub-entity), primary-key dictionaries, the
// qualifiers that select one row, and the test that an object's key is
// assigned. Key values go into a fixed list of 16 slots; an entity with
// more primary-key attributes raises before any slot past the 16th is used.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/_OVEntityRows.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVKeySubclassGlobalID.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;

// Whether entities of cls keep OVEntity's primaryKeyAttributeNames and the
// primaryKeyAttributes it sends. A save asks for a global ID per inserted
// row.
bool keepsOwnKeyNames(Class asked) {
  Class base = OVEntity::class_();
  return class_lookupMethod(asked, sel<"primaryKeyAttributeNames">()) ==
             class_lookupMethod(base, sel<"primaryKeyAttributeNames">()) &&
         class_lookupMethod(asked, sel<"primaryKeyAttributes">()) ==
             class_lookupMethod(base, sel<"primaryKeyAttributes">());
}

// The row's values of the primary-key attributes, in key order, into
// values (room for ov::kMaxPrimaryKeyAttributes); their count, or -1 when
// the row lacks one; raises when there are more names than the slots of a
// global ID. OVEntity's primaryKeyAttributeNames answers the names
// it keeps once it keeps them, so those are read without a send when
// ownKeyNames says the entity's class keeps it (keepsOwnKeyNames); a
// concrete array's names are read in place.
int keyValuesOfRow(OVEntity* self, SEL cmd, KSDictionary* row, id* values, bool ownKeyNames) {
  KSArray* names = ownKeyNames ? __atomic_load_n(&self->_primaryKeyAttributeNames, __ATOMIC_ACQUIRE) : nullptr;
  if (!names) names = self->primaryKeyAttributeNames();
  bool concrete = names && ks::isConcreteArray(names);
  uint32_t n = !names ? 0 : concrete ? ks::concreteCount(names) : names->count();
  if (n > ov::kMaxPrimaryKeyAttributes)
    ks::raise(KSInternalInconsistencyException,
              "%@: entity %@ has %u primary key attributes; a global ID holds at most %u", KSStringFromSelector(cmd),
              self->_name, n, ov::kMaxPrimaryKeyAttributes);
  for (uint32_t i = 0; i < n; ++i) {
    id name = concrete ? ks::concreteArray(names)->_items[i] : names->objectAtIndex(i);
    values[i] = row ? row->objectForKey(name) : nullptr;
    if (!values[i]) return -1;
  }
  return static_cast<int>(n);
}

OVKeyGlobalID* globalIDForRowIsFinal(OVEntity* self, SEL cmd, KSDictionary* row, BOOL isFinal) {
  id values[ov::kMaxPrimaryKeyAttributes];
  int count = keyValuesOfRow(self, cmd, row, values, keepsOwnKeyNames(self->isa));
  if (count < 0) return nullptr;
  uint32_t n = static_cast<uint32_t>(count);
  KSArray* subEntities = self->_subEntities && self->_subEntities->count() ? self->_subEntities : nullptr;
  if (!self->_parent && !subEntities)
    return OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(self->_name, values, n,
                                                                               KSDefaultMallocZone());
  if (!isFinal && subEntities) {
    if (id delegate = ov::modelGroupDelegate(self)) {
      OVEntity* chosen = nullptr;
      BOOL final = isFinal;
      if (ks::rootFace(delegate)->respondsToSelector(sel<"subEntityForEntity:primaryKey:isFinal:">())) {
        chosen = ks::send<OVEntity*>(delegate, sel<"subEntityForEntity:primaryKey:isFinal:">(), self,
                                     self->primaryKeyForRow(row), &final);
      } else if (ks::rootFace(delegate)->respondsToSelector(sel<"subEntityForEntity:primaryKey:">())) {
        chosen = ks::send<OVEntity*>(delegate, sel<"subEntityForEntity:primaryKey:">(), self,
                                     self->primaryKeyForRow(row));
        final = YES;
      }
      if (chosen && chosen != self) return chosen->globalIDForRow_isFinal(row, final);
      isFinal = final;
    }
  }
  KSString* subEntityName = isFinal || !subEntities ? self->_name : nullptr;
  return OVKeySubclassGlobalID::class_()->globalIDWithEntityName_subEntityName_bestEntityName_keys_keyCount_zone(
      self->rootParent()->_name, subEntityName, self->_name, values, n, KSDefaultMallocZone());
}

OVKeyGlobalID* globalIDForRow(OVEntity* self, SEL, KSDictionary* row) { return self->globalIDForRow_isFinal(row, NO); }

// Whether entities of cls make a row's global ID with the method above and
// keep their key names as keepsOwnKeyNames asks; asked once a fetched row.
bool makesGlobalIDsAsEntityDoes(Class cls) {
  return class_lookupMethod(cls, sel<"globalIDForRow:isFinal:">()) == reinterpret_cast<IMP>(&globalIDForRowIsFinal) &&
         keepsOwnKeyNames(cls);
}

KSMutableDictionary* primaryKeyForRow(OVEntity* self, SEL, KSDictionary* row) {
  if (!row || !row->count()) return nullptr;
  KSArray* names = self->primaryKeyAttributeNames();
  uint32_t n = names ? names->count() : 0;
  if (!n) return nullptr;
  KSMutableDictionary* key = self->_dictionaryForPrimaryKey();
  for (uint32_t i = 0; i < n; ++i) {
    id name = names->objectAtIndex(i);
    id value = row->objectForKey(name);
    if (!value) return nullptr;
    key->setObject_forKey(value, name);
  }
  return key;
}

KSDictionary* primaryKeyForGlobalID(OVEntity* self, SEL, OVGlobalID* gid) {
  if (!gid || !ks::rootFace(gid)->isKindOfClass(OVKeyGlobalID::class_())) return nullptr;
  OVKeyGlobalID* keyID = ks::as<OVKeyGlobalID>(gid);
  KSArray* names = self->primaryKeyAttributeNames();
  uint32_t n = names ? names->count() : 0;
  uint32_t have = keyID->keyCount();
  const id* values = keyID->keyValues();
  KSMutableDictionary* key = self->_dictionaryForPrimaryKey();
  for (uint32_t i = 0; i < n && i < have; ++i) key->setObject_forKey(values[i], names->objectAtIndex(i));
  return key;
}

// ---- Qualifiers

OVQualifier* qualifierForPrimaryKey(OVEntity* self, SEL, KSDictionary* key) {
  KSArray* names = self->primaryKeyAttributeNames();
  uint32_t n = names ? names->count() : 0;
  if (!n) return nullptr;
  id null = OVNull::class_()->null();
  auto equality = [&](uint32_t i) {
    KSString* name = ks::as<KSString>(names->objectAtIndex(i));
    id value = key ? key->objectForKey(name) : nullptr;
    return OVKeyValueQualifier::class_()
        ->alloc()
        ->initWithKey_operatorSelector_value(name, sel<"isEqualTo:">(), value ? value : null)
        ->autorelease();
  };
  if (n == 1) return ks::as<OVQualifier>(equality(0));
  KSMutableArray* parts = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) parts->addObject(equality(i));
  return ks::as<OVQualifier>(OVAndQualifier::class_()->alloc()->initWithQualifierArray(parts)->autorelease());
}

OVQualifier* qualifierForDBSnapshot(OVEntity* self, SEL, KSDictionary* snapshot) {
  return self->qualifierForPrimaryKey(snapshot);
}

BOOL isQualifierForPrimaryKey(OVEntity* self, SEL, OVQualifier* qualifier) {
  KSArray* names = self->primaryKeyAttributeNames();
  uint32_t n = names ? names->count() : 0;
  if (!n || !qualifier) return NO;
  if (n == 1 && ks::rootFace(qualifier)->isKindOfClass(OVKeyValueQualifier::class_())) {
    KSString* key = ks::as<OVKeyValueQualifier>(qualifier)->key();
    if (key && key->isEqual(names->objectAtIndex(0))) return YES;
  }
  if (!ks::rootFace(qualifier)->isKindOfClass(OVAndQualifier::class_())) return NO;
  KSArray* parts = ks::as<OVAndQualifier>(qualifier)->qualifiers();
  if (!parts || parts->count() != n) return NO;
  KSMutableArray* keys = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) {
    id part = parts->objectAtIndex(i);
    if (!ks::rootFace(part)->isKindOfClass(OVKeyValueQualifier::class_())) return NO;
    OVKeyValueQualifier* kv = ks::as<OVKeyValueQualifier>(part);
    KSString* key = kv->key();
    if (kv->selector() != sel<"isEqualTo:">() || !key) return NO;
    keys->addObject(key);
  }
  return keys->sortedArrayUsingSelector(sel<"compare:">())
      ->isEqualToArray(names->sortedArrayUsingSelector(sel<"compare:">()));
}

BOOL isPrimaryKeyValidInObject(OVEntity* self, SEL, id object) {
  KSArray* names = self->primaryKeyAttributeNames();
  for (uint32_t i = names ? names->count() : 0; i-- > 0;)
    if (ov::isUnassignedKeyValue(ks::rootFace(object)->valueForKey(ks::as<KSString>(names->objectAtIndex(i))))) return NO;
  return YES;
}

}  // namespace

// The road globalIDForRowIsFinal takes for an entity outside any hierarchy,
// short of making the ID.
bool ov::plainKeyOfRow(OVEntity* entity, KSDictionary* row, PlainRowKey* key) {
  if (entity->_parent || (entity->_subEntities && entity->_subEntities->count()) ||
      !makesGlobalIDsAsEntityDoes(entity->isa))
    return false;
  int count = keyValuesOfRow(entity, sel<"globalIDForRow:isFinal:">(), row, key->values, true);
  if (count < 0) return false;
  key->entityName = entity->_name;
  key->count = static_cast<uint32_t>(count);
  return true;
}

// Asked for every row of a fetch: concrete arrays are read in place.
bool ov::plainKeyPlaces(OVEntity* entity, KSArray* attributes, uint32_t* places, uint32_t capacity, uint32_t* count) {
  if (!attributes || entity->_parent || (entity->_subEntities && entity->_subEntities->count()) ||
      !makesGlobalIDsAsEntityDoes(entity->isa))
    return false;
  KSArray* names = __atomic_load_n(&entity->_primaryKeyAttributeNames, __ATOMIC_ACQUIRE);
  if (!names) names = entity->primaryKeyAttributeNames();
  if (!names) return false;
  bool concreteNames = ks::isConcreteArray(names), concreteList = ks::isConcreteArray(attributes);
  uint32_t n = concreteNames ? ks::concreteCount(names) : names->count();
  uint32_t listed = concreteList ? ks::concreteCount(attributes) : attributes->count();
  if (!n || n > capacity || n > ov::kMaxPrimaryKeyAttributes) return false;
  auto nameAt = [&](uint32_t place) {
    id attribute = concreteList ? ks::concreteArray(attributes)->_items[place] : attributes->objectAtIndex(place);
    return ks::as<OVAttribute>(attribute)->_name;
  };
  for (uint32_t i = 0; i < n; ++i) {
    auto* name = ks::as<KSString>(concreteNames ? ks::concreteArray(names)->_items[i] : names->objectAtIndex(i));
    uint32_t place = 0;
    // A key attribute's name is mostly the very string of the list's attribute.
    while (place < listed && nameAt(place) != name) place++;
    if (place == listed) {
      place = 0;
      while (place < listed && !name->isEqualToString(nameAt(place))) place++;
    }
    if (place == listed) return false;
    places[i] = place;
  }
  *count = n;
  return true;
}

// A number counts as unassigned when it is zero itself; reading it as an
// int would take a 64-bit key such as 4294967296 for 0.
bool ov::isUnassignedKeyValue(id value) {
  if (!value || value == OVNull::class_()->null()) return true;
  if (!ks::rootFace(value)->isKindOfClass(KSNumber::class_())) return false;
  // Asked of every key value a save looks at; the zero never changes.
  static KSNumber* const zero = KSNumber::class_()->alloc()->initWithInt(0);
  return ks::as<KSNumber>(value)->compare(zero) == KSOrderedSame;
}

KS_REGISTER_CATEGORY(OVEntity, GlobalIDs,
                     {
                         ks::method<globalIDForRow>("globalIDForRow:"),
                         ks::method<globalIDForRowIsFinal>("globalIDForRow:isFinal:"),
                         ks::method<primaryKeyForRow>("primaryKeyForRow:"),
                         ks::method<primaryKeyForGlobalID>("primaryKeyForGlobalID:"),
                         ks::method<qualifierForPrimaryKey>("qualifierForPrimaryKey:"),
                         ks::method<qualifierForDBSnapshot>("qualifierForDBSnapshot:"),
                         ks::method<isQualifierForPrimaryKey>("isQualifierForPrimaryKey:"),
                         ks::method<isPrimaryKeyValidInObject>("isPrimaryKeyValidInObject:"),
                     });
