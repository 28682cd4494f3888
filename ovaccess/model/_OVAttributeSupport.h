// Helpers the attribute's files share: the fixed list of prototype keys,
// the override bits, the owner's model and its edited mark, and the
// replacing of retained fields. The override bits are only read and set
// here, so key 17 ("_internalInfo") can never be marked.
#pragma once

#include "keelson/objects/KSObject.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/_OVOwnedFields.h"

struct KSArray;
struct KSDictionary;
struct OVModel;

namespace ov {

// The 18 prototype keys in index order, made once and never released.
KSArray* attributePrototypeKeys();

inline bool overrideBit(OVAttribute* self, uint32_t index) {
  return index < 17 && ((self->_flags.protoOverride >> index) & 1u) != 0;
}
inline void setOverrideBit(OVAttribute* self, uint32_t index) {
  if (index < 17) self->_flags.protoOverride = self->_flags.protoOverride | (1u << index);
}

// The kept prototype, looked up by name in the owner's model when it is not
// kept yet; nil when there is no prototype name or the model has none.
OVAttribute* lookedUpPrototype(OVAttribute* self);
// The model of the owning entity or stored procedure, or nil.
OVModel* ownerModel(OVAttribute* self);
// _setIsEdited to the owner, when it has one.
void markOwnerEdited(OVAttribute* self);

// True for an array of at least two elements, all relationships but the
// last, which is an attribute.
bool isFlattenedDefinition(id definitionArray);

// An owned expression array of a parsed or converted definition: an array
// as it is, anything else as the one element of a new array; nil for nil.
OVExpressionArray* retainedDefinitionArray(id parsed, KSZone* zone);

// Replaces the definition array by an owned one (nil drops it) and drops
// the key map made from the old one.
void replaceDefinition(OVAttribute* self, OVExpressionArray* owned);
// Drops the key map under the lazy-loading lock, which its builder holds.
void dropKeyMap(OVAttribute* self);


bool sameString(KSString* a, KSString* b);
// An owned copy of text; nil for nil and for the empty string.
KSString* copyUnlessEmpty(KSString* text);
// An owned copy of info; nil for nil and for an empty dictionary.
KSDictionary* copyUnlessEmpty(KSDictionary* info);

}  // namespace ov
