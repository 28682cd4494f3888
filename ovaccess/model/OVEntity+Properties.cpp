// The entity's attributes, relationships and key lists built on first use,
// the lookups by name and the validity tests of the key lists. A raw list
// stays in the entity, its lazy flag set, until its build succeeds, so an
// entity whose build failed still writes its raw lists back; each build runs
// under the lazy-loading lock with the flag tested again inside it. While the
// built properties awake (the flag still set, the lock held) the field holds
// them, so that a definition can name a sibling of the same list.
#include <algorithm>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVEntityRows.h"
#include "ovaccess/model/_OVEntitySupport.h"

// A table from each name to the first property of that name in a built
// list, open-addressed and at most half full, with the list as it was made
// from (each property and its name object) so that a change shows.
struct ov::PropertyNameIndex {
  struct Slot {
    KSString* name;  // the property's own name object
    id property;
    uint32_t hash;
  };
  struct Member {
    id property;
    KSString* name;
  };
  KSArray* list;  // not retained
  std::vector<Member> members;
  std::vector<Slot> slots;
  uint32_t mask;
};

namespace {

using ks::sel;

bool flagSet(OVEntity* self, uint32_t mask) { return (ov::entityFlagWord(&self->_flags) & mask) != 0; }
constexpr uint32_t kAttributesLazy = ov::kEntityAttributesLazy;
constexpr uint32_t kRelationshipsLazy = ov::kEntityRelationshipsLazy;
constexpr uint32_t kClassPropertiesLazy = ov::kEntityClassPropertiesLazy;
constexpr uint32_t kPrimaryKeyLazy = ov::kEntityPrimaryKeyLazy;
constexpr uint32_t kLockingLazy = ov::kEntityLockingLazy;

int compareNames(id a, id b, void*) {
  KSString* left = ks::send<KSString*>(a, sel<"name">());
  KSString* right = ks::send<KSString*>(b, sel<"name">());
  if (!left || !right) return left ? 1 : (right ? -1 : 0);
  return left->compare(right);
}

// The first element named name in a list kept in compareNames order (nil
// names first), as a walk from the start finds it, in log n comparisons. The
// hidden lists of the row caches, a list being awakened and a list a
// subclass answers are searched so; the entity's own built lists through
// their tables. A nil name finds nothing.
id firstNamed(KSArray* sorted, KSString* name) {
  if (!sorted || !name) return nil;
  uint32_t low = 0, high = sorted->count();
  id found = nil;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    id element = sorted->objectAtIndex(middle);
    KSString* own = ks::send<KSString*>(element, sel<"name">());
    KSComparisonResult order = !own ? KSOrderedAscending : own == name ? KSOrderedSame : own->compare(name);
    if (order == KSOrderedAscending) {
      low = middle + 1;
    } else {
      // In a sorted list a later probe left of an equal element is equal
      // too, so the last equal one seen here is the first of its name.
      high = middle;
      found = order == KSOrderedSame ? element : nil;
    }
  }
  return found;
}

// Makes the properties of class cls from the raw lists, sorted by name;
// raises when a list is not a dictionary or a property fails to read.
KSMutableArray* newProperties(OVEntity* self, KSMutableArray* raw, Class cls) {
  uint32_t n = raw->count();
  KSMutableArray* built = KSMutableArray::class_()->allocWithZone(self->zone())->initWithCapacity(n);
  try {
    for (uint32_t i = 0; i < n; ++i) {
      id plist = raw->objectAtIndex(i);
      if (!ks::rootFace(plist)->isKindOfClass(KSDictionary::class_()))
        KSException::class_()->raise_format(KSInvalidArgumentException,
                                            ks::str<"entity %@: a property is not a dictionary: %@\n">(),
                                            self->_name, plist);
      id property = ks::send<id>(ks::send<id>(cls, sel<"allocWithZone:">(), self->zone()),
                                 sel<"initWithPropertyList:owner:">(), plist, self);
      built->addObject(property);
      ks::rootFace(property)->release();
    }
  } catch (...) {
    built->release();
    throw;
  }
  built->sortUsingFunction_context(compareNames, nullptr);
  return built;
}

void awakeProperties(KSMutableArray* built, KSMutableArray* raw) {
  for (uint32_t i = 0, n = raw->count(); i < n; ++i) {
    KSDictionary* plist = ks::as<KSDictionary>(raw->objectAtIndex(i));
    KSString* name = ov::plistString(plist, "name");
    if (!name) continue;
    id property = firstNamed(built, name);
    if (property) ks::send<void>(property, sel<"awakeWithPropertyList:">(), plist);
  }
}

// The lists this thread is awakening. A property that awakes may look up
// its siblings (a definition naming another attribute or relationship of
// the entity): it finds the built list, while other threads wait on the lock.
thread_local std::vector<KSMutableArray**> awakening;

struct AwakeningMark {
  explicit AwakeningMark(KSMutableArray** field) { awakening.push_back(field); }
  ~AwakeningMark() { awakening.pop_back(); }
};

// The entity keeps the raw list (and the flag) when the build fails.
// Reading the properties from the model is no edit of the entity: their
// setters report to it as owner, and dropping its caches then would pull
// them from under threads that read them without the lock.
void buildIfLazy(OVEntity* self, KSMutableArray*& field, uint32_t mask, Class cls) {
  if (!flagSet(self, mask)) return;
  ov::HeldLazyLoadingLock hold;
  if (!flagSet(self, mask)) return;
  if (std::find(awakening.begin(), awakening.end(), &field) != awakening.end()) return;
  ov::SuppressedObserverNotification quiet;
  ov::QuietEntityEdits loading(self);
  KSMutableArray* raw = field;
  KSMutableArray* built = newProperties(self, raw, cls);
  field = built;
  try {
    AwakeningMark mark(&field);
    awakeProperties(built, raw);
  } catch (...) {
    field = raw;
    built->release();
    throw;
  }
  raw->release();
  ov::setEntityFlags(&self->_flags, mask, false);
}

KSArray* nilWhenEmpty(KSArray* array) { return array && array->count() ? array : nullptr; }

KSArray* attributes(OVEntity* self, SEL) {
  buildIfLazy(self, self->_attributes, kAttributesLazy, OVAttribute::class_());
  return nilWhenEmpty(self->_attributes);
}

KSArray* relationships(OVEntity* self, SEL) {
  buildIfLazy(self, self->_relationships, kRelationshipsLazy, OVRelationship::class_());
  return nilWhenEmpty(self->_relationships);
}

// ---- By-name tables

using Index = ov::PropertyNameIndex;

// The slot holding name, or the empty slot where it would go.
Index::Slot* probe(Index* index, KSString* name, uint32_t hash) {
  for (uint32_t i = hash & index->mask;; i = (i + 1) & index->mask) {
    Index::Slot* slot = &index->slots[i];
    if (!slot->name || slot->name == name || (slot->hash == hash && slot->name->isEqualToString(name))) return slot;
  }
}

Index* newIndex(KSArray* list) {
  uint32_t n = list->count();
  uint32_t size = 8;
  while (size < 2 * n) size <<= 1;
  auto* index = new Index{list, {}, std::vector<Index::Slot>(size), size - 1};
  index->members.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    id property = list->objectAtIndex(i);
    KSString* name = ks::send<KSString*>(property, sel<"name">());
    index->members.push_back({property, name});
    if (!name) continue;
    uint32_t hash = name->hash();
    Index::Slot* slot = probe(index, name, hash);
    if (!slot->name) *slot = {name, property, hash};  // the first of a name stays
  }
  return index;
}

bool matches(Index* index, KSArray* list) {
  uint32_t n = list ? list->count() : 0;
  if (index->list != list || index->members.size() != n) return false;
  for (uint32_t i = 0; i < n; ++i) {
    id property = list->objectAtIndex(i);
    if (property != index->members[i].property ||
        ks::send<KSString*>(property, sel<"name">()) != index->members[i].name)
      return false;
  }
  return true;
}

// Looks name up in the table over the entity's own built list, making the
// table first when there is none; a table over a list since replaced (an
// edit) is dropped for a new one. The save road asks two dozen times a row:
// a hash and, for a name object the entity holds, one pointer comparison.
id indexedLookUp(Index*& field, KSArray* list, KSString* name) {
  Index* index = __atomic_load_n(&field, __ATOMIC_ACQUIRE);
  if (!index || index->list != list) {
    ov::HeldLazyLoadingLock hold;
    index = field;
    if (!index || index->list != list) {
      delete index;
      index = newIndex(list);
      __atomic_store_n(&field, index, __ATOMIC_RELEASE);
    }
  }
  return probe(index, name, name->hash())->property;
}

// A list this thread is still awakening (its flag set), or one a subclass
// answers instead of the entity's own, is searched by halves, untabled.
id propertyNamed(OVEntity* self, KSArray* list, KSMutableArray* own, uint32_t lazyMask, Index*& field,
                 KSString* name) {
  if (!list || !name) return nil;
  if (list != own || flagSet(self, lazyMask)) return firstNamed(list, name);
  return indexedLookUp(field, list, name);
}

void checkIndex(Index*& field, KSArray* list, bool lazy) {
  Index* index = field;
  if (!index || (!lazy && matches(index, list))) return;
  __atomic_store_n(&field, static_cast<Index*>(nullptr), __ATOMIC_RELEASE);
  delete index;
}

OVAttribute* attributeNamed(OVEntity* self, SEL, KSString* name) {
  KSArray* all = self->attributes();
  return ks::as<OVAttribute>(
      propertyNamed(self, all, self->_attributes, kAttributesLazy, self->_attributeNameIndex, name));
}

OVRelationship* relationshipNamed(OVEntity* self, SEL, KSString* name) {
  KSArray* all = self->relationships();
  return ks::as<OVRelationship>(
      propertyNamed(self, all, self->_relationships, kRelationshipsLazy, self->_relationshipNameIndex, name));
}

// The row caches are built under the lazy-loading lock and published with a
// release store while other threads look names up.
OVAttribute* anyAttributeNamed(OVEntity* self, SEL, KSString* name) {
  if (OVAttribute* found = self->attributeNamed(name)) return found;
  KSArray* hidden = __atomic_load_n(&self->_attributesToSave, __ATOMIC_ACQUIRE);
  if (!hidden) hidden = __atomic_load_n(&self->_attributesToFetch, __ATOMIC_ACQUIRE);
  return ks::as<OVAttribute>(firstNamed(hidden, name));
}

OVRelationship* anyRelationshipNamed(OVEntity* self, SEL, KSString* name) {
  if (OVRelationship* found = self->relationshipNamed(name)) return found;
  KSArray* hidden = self->_hiddenRelationships;
  for (uint32_t i = hidden ? hidden->count() : 0; i-- > 0;) {
    OVRelationship* r = ks::as<OVRelationship>(hidden->objectAtIndex(i));
    KSString* n = r->name();
    if (n && n->isEqualToString(name)) return r;
  }
  return nullptr;
}

// ---- Key lists

void resolveIfLazy(OVEntity* self, KSMutableArray*& field, uint32_t mask, bool relationshipsToo) {
  if (!flagSet(self, mask)) return;
  // Built before the lock, so the property builds take it on their own.
  self->attributes();
  if (relationshipsToo) self->relationships();
  ov::HeldLazyLoadingLock hold;
  if (!flagSet(self, mask)) return;
  KSMutableArray* names = field;
  uint32_t n = names ? names->count() : 0;
  KSMutableArray* resolved = KSMutableArray::class_()->allocWithZone(self->zone())->initWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) {
    id name = names->objectAtIndex(i);
    if (!ks::rootFace(name)->isKindOfClass(KSString::class_())) continue;
    id property = self->attributeNamed(ks::as<KSString>(name));
    if (!property && relationshipsToo) property = self->relationshipNamed(ks::as<KSString>(name));
    if (property) resolved->addObject(property);
  }
  ov::replaceOwned(field, resolved);
  ov::setEntityFlags(&self->_flags, mask, false);
}

KSArray* classProperties(OVEntity* self, SEL) {
  resolveIfLazy(self, self->_classProperties, kClassPropertiesLazy, true);
  return nilWhenEmpty(self->_classProperties);
}

KSArray* primaryKeyAttributes(OVEntity* self, SEL) {
  resolveIfLazy(self, self->_primaryKeyAttributes, kPrimaryKeyLazy, false);
  return nilWhenEmpty(self->_primaryKeyAttributes);
}

KSArray* attributesUsedForLocking(OVEntity* self, SEL) {
  resolveIfLazy(self, self->_attributesUsedForLocking, kLockingLazy, false);
  return nilWhenEmpty(self->_attributesUsedForLocking);
}

KSArray* namesOf(KSArray* members) {
  uint32_t n = members ? members->count() : 0;
  KSMutableArray* names = KSMutableArray::class_()->alloc()->initWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) names->addObject(ks::send<KSString*>(members->objectAtIndex(i), sel<"name">()));
  return names;
}

KSArray* cachedNames(KSArray*& cache, KSArray* members) {
  if (KSArray* known = __atomic_load_n(&cache, __ATOMIC_ACQUIRE)) return known;
  ov::HeldLazyLoadingLock hold;
  if (!cache) __atomic_store_n(&cache, namesOf(members), __ATOMIC_RELEASE);
  return cache;
}

KSArray* classPropertyNames(OVEntity* self, SEL) {
  return nilWhenEmpty(cachedNames(self->_classPropertyNames, self->classProperties()));
}

KSArray* primaryKeyAttributeNames(OVEntity* self, SEL) {
  return cachedNames(self->_primaryKeyAttributeNames, self->primaryKeyAttributes());
}

// ---- Validity

bool isOwnAttribute(OVEntity* self, id property) {
  return property && ks::rootFace(property)->isKindOfClass(OVAttribute::class_()) &&
         ks::as<OVAttribute>(property)->entity() == self;
}

BOOL isValidClassProperty(OVEntity* self, SEL, id property) {
  if (isOwnAttribute(self, property)) return YES;
  return property && ks::rootFace(property)->isKindOfClass(OVRelationship::class_()) &&
         ks::as<OVRelationship>(property)->entity() == self;
}

BOOL isValidPrimaryKeyAttribute(OVEntity* self, SEL, id property) {
  return isOwnAttribute(self, property) && !ks::as<OVAttribute>(property)->isDerived();
}

BOOL isValidAttributeUsedForLocking(OVEntity* self, SEL, id property) {
  if (!isOwnAttribute(self, property)) return NO;
  OVAttribute* attribute = ks::as<OVAttribute>(property);
  return !attribute->isDerived() || attribute->isFlattened();
}

BOOL referencesProperty(OVEntity* self, SEL, id property) {
  KSArray* lists[] = {self->attributes(), self->relationships()};
  for (KSArray* list : lists)
    for (uint32_t i = 0, n = list ? list->count() : 0; i < n; ++i)
      if (ks::send<BOOL>(list->objectAtIndex(i), sel<"referencesProperty:">(), property)) return YES;
  return NO;
}

KSArray* externalModelsReferenced(OVEntity* self, SEL) {
  KSArray* relationships = self->relationships();
  KSMutableArray* models = nullptr;
  for (uint32_t i = relationships ? relationships->count() : 0; i-- > 0;) {
    OVEntity* destination = ks::as<OVRelationship>(relationships->objectAtIndex(i))->destinationEntity();
    OVModel* model = destination ? destination->model() : nullptr;
    if (!model || model == self->_model) continue;
    if (!models) models = KSMutableArray::class_()->arrayWithCapacity(2);
    if (!models->containsObjectIdenticalTo(model)) models->addObject(model);
  }
  return models;
}

void loadEntity(OVEntity* self, SEL) {
  self->attributes();
  self->relationships();
  self->_fetchSpecificationDictionary_();
}

}  // namespace

void ov::checkNameIndexes(OVEntity* self) {
  if (!__atomic_load_n(&self->_attributeNameIndex, __ATOMIC_ACQUIRE) &&
      !__atomic_load_n(&self->_relationshipNameIndex, __ATOMIC_ACQUIRE))
    return;
  ov::HeldLazyLoadingLock hold;
  checkIndex(self->_attributeNameIndex, self->_attributes, flagSet(self, kAttributesLazy));
  checkIndex(self->_relationshipNameIndex, self->_relationships, flagSet(self, kRelationshipsLazy));
}

void ov::freeNameIndexes(OVEntity* self) {
  delete self->_attributeNameIndex;
  delete self->_relationshipNameIndex;
  self->_attributeNameIndex = nullptr;
  self->_relationshipNameIndex = nullptr;
}

KS_REGISTER_CATEGORY(OVEntity, Properties,
                     {
                         ks::method<attributes>("attributes"),
                         ks::method<relationships>("relationships"),
                         ks::method<attributeNamed>("attributeNamed:"),
                         ks::method<relationshipNamed>("relationshipNamed:"),
                         ks::method<anyAttributeNamed>("anyAttributeNamed:"),
                         ks::method<anyRelationshipNamed>("anyRelationshipNamed:"),
                         ks::method<classProperties>("classProperties"),
                         ks::method<primaryKeyAttributes>("primaryKeyAttributes"),
                         ks::method<attributesUsedForLocking>("attributesUsedForLocking"),
                         ks::method<classPropertyNames>("classPropertyNames"),
                         ks::method<primaryKeyAttributeNames>("primaryKeyAttributeNames"),
                         ks::method<isValidClassProperty>("isValidClassProperty:"),
                         ks::method<isValidPrimaryKeyAttribute>("isValidPrimaryKeyAttribute:"),
                         ks::method<isValidAttributeUsedForLocking>("isValidAttributeUsedForLocking:"),
                         ks::method<referencesProperty>("referencesProperty:"),
                         ks::method<externalModelsReferenced>("externalModelsReferenced"),
                         ks::method<loadEntity>("_loadEntity"),
                     });
