// What an attribute refuses: names that are empty, not identifiers or taken
// by another property of the owner, and allowing null on a primary-key
// attribute. Each answers a validation exception, or nil, and changes
// nothing.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVStoredProcedure.h"

namespace {

using ks::sel;

KSException* refusal(KSString* format, KSString* a, KSString* b = nullptr) {
  return b ? KSException::class_()->validationExceptionWithFormat(format, a, b)
           : KSException::class_()->validationExceptionWithFormat(format, a);
}

bool namesArgument(OVStoredProcedure* procedure, KSString* name) {
  KSArray* arguments = procedure->arguments();
  for (uint32_t i = 0, n = arguments ? arguments->count() : 0; i < n; ++i) {
    KSString* other = ks::send<KSString*>(arguments->objectAtIndex(i), sel<"name">());
    if (other && other->isEqualToString(name)) return true;
  }
  return false;
}

KSException* validateName(OVAttribute* self, SEL, KSString* name) {
  id owner = self->_parent;
  if (!owner) return nullptr;
  uint32_t length = name ? name->length() : 0;
  if (length == 0) return refusal(ks::str<"invalid name \"%@\": attribute names cannot be nil or empty">(), name);
  auto meta = OVEntity::class_();
  if (!meta->_isIdentifierStartingChar(name->characterAtIndex(0)))
    return refusal(ks::str<"invalid name \"%@\": illegal initial character">(), name);
  for (uint32_t i = 1; i < length; ++i)
    if (!meta->_isIdentifierChar(name->characterAtIndex(i)))
      return refusal(ks::str<"invalid name \"%@\": attribute names must contain only alphanumeric characters">(),
                     name);
  if (self->_name && name->isEqualToString(self->_name)) return nullptr;
  if (OVEntity* entity = self->entity()) {
    if (entity->anyAttributeNamed(name) || entity->anyRelationshipNamed(name))
      return refusal(ks::str<"Entity %@ already has an attribute named: %@">(), entity->name(), name);
    return nullptr;
  }
  if (OVStoredProcedure* procedure = self->storedProcedure()) {
    if (namesArgument(procedure, name))
      return refusal(ks::str<"Stored Procedure %@ already has an argument named: %@">(), procedure->name(), name);
  }
  return nullptr;
}

KSException* validateAllowsNull(OVAttribute* self, SEL, id value) {
  if (!value || !ks::send<int>(value, sel<"intValue">())) return nullptr;
  OVEntity* entity = self->entity();
  KSArray* keys = entity ? entity->primaryKeyAttributes() : nullptr;
  if (!keys || keys->indexOfObjectIdenticalTo(self) == KSNotFound) return nullptr;
  return refusal(
      ks::str<"Attribute \"%@\" cannot allow NULL values because it is a component of the primary key.">(),
      self->_name);
}

}  // namespace

KS_REGISTER_CATEGORY(OVAttribute, Validation,
                     {
                         ks::method<validateName>("validateName:"),
                         ks::method<validateAllowsNull>("validateAllowsNull:"),
                     });
