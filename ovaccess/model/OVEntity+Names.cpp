// Entity names: the identifier tests, validateName: and fresh property
// names. The characters that may not begin an identifier are one set, made
// once on first use: control characters, white space and 29 punctuation
// characters; "$" may appear inside a name but not begin it.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"

namespace {

using ks::sel;

KSCharacterSet* refusedInitials() {
  static KSCharacterSet* refused = [] {
    KSMutableCharacterSet* set = KSCharacterSet::class_()->controlCharacterSet()->mutableCopy();
    set->formUnionWithCharacterSet(KSCharacterSet::class_()->whitespaceAndNewlineCharacterSet());
    set->addCharactersInString(ks::str<"!\"$%&'()*+,-./:;<=>?[\\]^`{|}~">());
    return static_cast<KSCharacterSet*>(set);
  }();
  return refused;
}

BOOL isIdentifierStartingChar(Class, SEL, unichar c) { return refusedInitials()->characterIsMember(c) ? NO : YES; }
BOOL isIdentifierChar(Class self, SEL, unichar c) {
  return c == '$' || ks::asClass<OVEntity>(self)->_isIdentifierStartingChar(c);
}

KSException* validateName(OVEntity* self, SEL, KSString* name) {
  auto refuse = [&](KSString* format) { return KSException::class_()->validationExceptionWithFormat(format, name); };
  uint32_t length = name ? name->length() : 0;
  if (length == 0) return refuse(ks::str<"invalid name \"%@\": entity names cannot be nil or empty">());
  auto meta = OVEntity::class_();
  if (!meta->_isIdentifierStartingChar(name->characterAtIndex(0)))
    return refuse(ks::str<"invalid name \"%@\": illegal initial character">());
  for (uint32_t i = 1; i < length; ++i)
    if (!meta->_isIdentifierChar(name->characterAtIndex(i)))
      return refuse(ks::str<"invalid name \"%@\": entity names must contain only alphanumeric characters">());
  if (self->_name && name->isEqualToString(self->_name)) return nullptr;
  OVModel* model = self->_model;
  if (!model) return nullptr;
  id other = model->entityNamed(name);
  if (!other) {
    id group = ks::send<id>(model, sel<"modelGroup">());
    if (group) other = ks::send<id>(group, sel<"entityNamed:">(), name);
  }
  if (!other) return nullptr;
  return refuse(ks::str<"name \"%@\" is already in use by a different entity">());
}

KSString* newPropertyName(OVEntity* self, SEL, KSString* root) {
  for (int i = 0;; ++i) {
    KSString* name = KSString::class_()->stringWithFormat(ks::str<"%@%d">(), root, i);
    if (!self->anyAttributeNamed(name) && !self->anyRelationshipNamed(name)) return name;
  }
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, Names,
                     {
                         ks::method<validateName>("validateName:"),
                         ks::method<newPropertyName>("_newPropertyNameWithRoot:"),
                     },
                     {
                         ks::method<isIdentifierStartingChar>("_isIdentifierStartingChar:"),
                         ks::method<isIdentifierChar>("_isIdentifierChar:"),
                     });
