// Helpers the entity's row, key and global-ID files share: the delegate of
// the entity's model group (nil when the model is in no group), a scope in
// which the entity's own hidden attributes may be made without dropping the
// caches being built, and the build-once rule of every row cache (test,
// lock, test again, publish with a release store).
#pragma once

#include "keelson/objects/KSObject.h"
#include "ovaccess/model/_OVEntitySupport.h"

struct KSArray;
struct KSDictionary;
struct KSString;
struct OVEntity;

namespace ov {

// Global IDs hold their key values in a fixed list of this many slots.
constexpr uint32_t kMaxPrimaryKeyAttributes = 16;

// The key of a row whose global ID its entity makes as a plain key global
// ID: the entity's name and the row's key values in key order.
struct PlainRowKey {
  KSString* entityName;
  uint32_t count;
  id values[kMaxPrimaryKeyAttributes];
};
// Fills key with what entity's globalIDForRow:isFinal: would make row's
// global ID of, and answers true, where that is a key global ID of the
// entity's own name: the entity has no parent and no sub-entities, and its
// class makes global IDs with OVEntity's method. False otherwise, and when
// row lacks a key value; raises as that method does for too many keys.
bool plainKeyOfRow(OVEntity* entity, KSDictionary* row, PlainRowKey* key);
// Where plainKeyOfRow would take a row's key values of entity, the places
// in attributes (a fetch's list) of the attributes named by its key names,
// in key order, in places and *count, and true. False where plainKeyOfRow
// would be, for any row, and where a key name names no attribute of the
// list or there are more than capacity.
bool plainKeyPlaces(OVEntity* entity, KSArray* attributes, uint32_t* places, uint32_t capacity, uint32_t* count);

// The delegate of the group of the entity's model: nil when the entity has
// no model, the model no group or the group no delegate.
id modelGroupDelegate(OVEntity* entity);

// While one lives on this thread, entity ignores _setIsEdited: making a
// hidden attribute edits it as its owner, which must not drop the caches
// the same build is filling and other threads already read.
class QuietEntityEdits {
 public:
  explicit QuietEntityEdits(OVEntity* entity);
  ~QuietEntityEdits();
  QuietEntityEdits(const QuietEntityEdits&) = delete;
  QuietEntityEdits& operator=(const QuietEntityEdits&) = delete;

 private:
  OVEntity* previous_;
};
bool entityEditsAreQuiet(OVEntity* entity);

// The cache in field, built by build() (answering a value the cache then
// owns) on first use under the lazy-loading lock, tested again inside it.
template <class T, class Build>
T* builtOnce(T*& field, Build build) {
  if (T* known = __atomic_load_n(&field, __ATOMIC_ACQUIRE)) return known;
  HeldLazyLoadingLock hold;
  if (!field) __atomic_store_n(&field, build(), __ATOMIC_RELEASE);
  return field;
}

// Whether a primary-key value counts as not yet assigned: nil, the null
// object, or a number equal to zero as a number (so 4294967296, whose low
// 32 bits are 0, is assigned). The entity's key test and the save road's
// choice of which key values to keep share it.
bool isUnassignedKeyValue(id value);

// A relationship path without its last step ("a.b.c" gives "a.b"); nil
// for a path of one step.
KSString* pathWithoutLastStep(KSString* path);

// The names of members (each answering name), from the last to the first,
// autoreleased; nil for nil.
KSArray* reversedNamesOf(KSArray* members);

}  // namespace ov
