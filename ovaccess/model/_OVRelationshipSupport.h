// What the relationship's files share: the flags word (the flags below bit 7,
// the reference count beyond the first above it), read atomically and
// changed only under _OVGlobalRetainLock as a whole word so that a flag
// change and a retain never lose each other's update; and the components of
// a flattened relationship.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableDictionary;
struct OVEntity;
struct OVModelGroup;
struct OVRelationship;
struct OVRelationshipFlags;

namespace ov {

constexpr uint32_t kRelationshipToMany = 1u << 0;
constexpr uint32_t kRelationshipBatchFaulting = 1u << 1;
constexpr uint32_t kRelationshipDeleteRuleShift = 2;
constexpr uint32_t kRelationshipDeleteRule = 3u << kRelationshipDeleteRuleShift;
constexpr uint32_t kRelationshipMandatory = 1u << 4;
constexpr uint32_t kRelationshipOwnsDestination = 1u << 5;
constexpr uint32_t kRelationshipPropagatesKey = 1u << 6;
constexpr uint32_t kRelationshipRefCountShift = 7;

uint32_t relationshipFlagWord(OVRelationshipFlags* flags);
// Replaces the bits of mask with those of value.
void setRelationshipFlags(OVRelationshipFlags* flags, uint32_t mask, uint32_t value);
// Adds delta to the reference count; answers the count before the change.
uint32_t addRelationshipRefCount(OVRelationshipFlags* flags, int delta);

// The component relationships of a flattened relationship, in path order
// (the definition array); nil for a simple one.
KSArray* relationshipComponents(OVRelationship* relationship);
// The group of the entity's model, nil when it has none. The hook through
// which the relationship reaches model groups: the group's class side (a
// default group for models outside any group) plugs in here.
OVModelGroup* modelGroupOfEntity(OVEntity* entity);
// The group's delegate, or nil.
id modelGroupDelegate(OVModelGroup* group);

// A new autoreleased dictionary: the snapshot's values for the key map's
// "sourceKeys", each under the "destinationKeys" entry at its position.
KSMutableDictionary* primaryKeyFromSnapshot(KSDictionary* keyMap, KSDictionary* snapshot);
// The entity's key map (operation _keyMapForRelationshipPath: or
// _keyMapForIdenticalKeyRelationshipPath:) for path.
KSDictionary* keyMapOfEntity(OVEntity* entity, const char* operation, KSString* path);

}  // namespace ov
