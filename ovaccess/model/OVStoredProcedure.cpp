// The stored procedure's fields, its names and its editing: the character
// tests of its own (a full stop may begin or continue a name), validateName:
// with the model's other procedures, and setters that store an empty string,
// array or dictionary as nil. Arguments are answered sorted by name, made
// anew on each call, while _arguments keeps the order they were given in.
#include "ovaccess/model/OVStoredProcedure.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/_OVEntitySupport.h"
#include "ovcontrol/OVSortOrdering.h"

namespace {

using ks::sel;
using ks::str;

// Control characters, white space and the ASCII punctuation but "#", "@",
// "_" and "."; made once on first use.
KSCharacterSet* refusedInitials() {
  static KSCharacterSet* refused = [] {
    KSMutableCharacterSet* set = KSCharacterSet::class_()->controlCharacterSet()->mutableCopy();
    set->formUnionWithCharacterSet(KSCharacterSet::class_()->whitespaceAndNewlineCharacterSet());
    set->addCharactersInString(str<"!\"$%&'()*+,-/:;<=>?[\\]^`{|}~">());
    return static_cast<KSCharacterSet*>(set);
  }();
  return refused;
}

BOOL isIdentifierStartingChar(Class, SEL, unichar c) { return refusedInitials()->characterIsMember(c) ? NO : YES; }
BOOL isIdentifierChar(Class self, SEL, unichar c) {
  return c == '$' || ks::asClass<OVStoredProcedure>(self)->_isIdentifierStartingChar(c);
}

KSException* validateName(OVStoredProcedure* self, SEL, KSString* name) {
  auto refuse = [&](KSString* format) { return KSException::class_()->validationExceptionWithFormat(format, name); };
  uint32_t length = name ? name->length() : 0;
  if (length == 0) return refuse(str<"invalid name \"%@\": stored procedure names cannot be nil or empty">());
  // The instance's class: a subclass may accept other characters.
  auto meta = ks::asClass<OVStoredProcedure>(self->isa);
  if (!meta->_isIdentifierStartingChar(name->characterAtIndex(0)))
    return refuse(str<"invalid name \"%@\": illegal initial character">());
  for (uint32_t i = 1; i < length; ++i)
    if (!meta->_isIdentifierChar(name->characterAtIndex(i)))
      return refuse(str<"invalid name \"%@\": attribute names must contain only alphanumeric characters">());
  if (self->_name && name->isEqualToString(self->_name)) return nullptr;
  if (self->_model && self->_model->storedProcedureNamed(name))
    return refuse(str<"name \"%@\" is already used by a different stored procedure">());
  return nullptr;
}

// ---- Life

id initWithName(OVStoredProcedure* self, SEL, KSString* name) {
  self = self->init();
  if (self) self->setName(name);
  return self;
}

void dealloc(OVStoredProcedure* self, SEL) {
  for (id field : {static_cast<id>(self->_name), static_cast<id>(self->_externalName),
                   static_cast<id>(self->_arguments), static_cast<id>(self->_userInfo),
                   static_cast<id>(self->_internalInfo)})
    if (field) ks::rootFace(field)->release();
  ks::sendSuper<void>(&OVStoredProcedure::_obrt_class, self, sel<"dealloc">());
}

// ---- Fields

KSString* name(OVStoredProcedure* self, SEL) { return self->_name; }
KSString* externalName(OVStoredProcedure* self, SEL) { return self->_externalName; }
OVModel* model(OVStoredProcedure* self, SEL) { return self->_model; }
KSDictionary* userInfo(OVStoredProcedure* self, SEL) { return self->_userInfo; }
KSDictionary* internalInfo(OVStoredProcedure* self, SEL) { return self->_internalInfo; }

KSArray* arguments(OVStoredProcedure* self, SEL) {
  if (!self->_arguments) return nullptr;
  auto* byName = OVSortOrdering::class_()->sortOrderingWithKey_selector(str<"name">(), sel<"compareAscending:">());
  return self->_arguments->sortedArrayUsingKeyOrderArray(KSArray::class_()->arrayWithObject(byName));
}

// ---- Editing

void setName(OVStoredProcedure* self, SEL, KSString* name) {
  if (name == self->_name || (name && self->_name && name->isEqualToString(self->_name))) return;
  if (KSException* refused = self->validateName(name)) refused->raise();
  self->willChange();
  self->_model->loadAllModelObjects();
  ov::replaceOwned(self->_name, ks::as<KSString>(name->copy()));
}

void setExternalName(OVStoredProcedure* self, SEL, KSString* name) {
  if (name == self->_externalName || (name && self->_externalName && name->isEqualToString(self->_externalName)))
    return;
  self->willChange();
  ov::replaceOwned(self->_externalName, name && name->length() ? ks::as<KSString>(name->copy()) : nullptr);
}

void setArguments(OVStoredProcedure* self, SEL, KSArray* arguments) {
  if (arguments == self->_arguments) return;
  self->willChange();
  ov::replaceOwned(self->_arguments, arguments && arguments->count() ? arguments->retain() : nullptr);
}

void replaceInfo(OVStoredProcedure* self, KSDictionary*& field, KSDictionary* info) {
  self->willChange();
  ov::replaceOwned(field, info && info->count() ? ks::as<KSDictionary>(info->copy()) : nullptr);
}
void setUserInfo(OVStoredProcedure* self, SEL, KSDictionary* info) { replaceInfo(self, self->_userInfo, info); }
void setInternalInfo(OVStoredProcedure* self, SEL, KSDictionary* info) {
  replaceInfo(self, self->_internalInfo, info);
}

void setModel(OVStoredProcedure* self, SEL, OVModel* model) { self->_model = model; }
void setIsEdited(OVStoredProcedure*, SEL) {}

void beautifyName(OVStoredProcedure* self, SEL) {
  self->setName(KSString::class_()->nameForExternalName_separatorString_initialCaps(self->_name, str<"_">(), NO));
  KSArray* held = self->_arguments;
  for (uint32_t i = held ? held->count() : 0; i > 0; i--)
    ks::as<OVAttribute>(held->objectAtIndex(i - 1))->beautifyName();
}

}  // namespace

KS_CLASS_DEFINITION(OVStoredProcedure, KSObject);
KS_REGISTER_CLASS(OVStoredProcedure,
                  {
                      ks::method<initWithName>("initWithName:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<name>("name"),
                      ks::method<externalName>("externalName"),
                      ks::method<model>("model"),
                      ks::method<userInfo>("userInfo"),
                      ks::method<internalInfo>("_internalInfo"),
                      ks::method<arguments>("arguments"),
                      ks::method<validateName>("validateName:"),
                      ks::method<setName>("setName:"),
                      ks::method<setExternalName>("setExternalName:"),
                      ks::method<setArguments>("setArguments:"),
                      ks::method<setUserInfo>("setUserInfo:"),
                      ks::method<setInternalInfo>("_setInternalInfo:"),
                      ks::method<setModel>("_setModel:"),
                      ks::method<setIsEdited>("_setIsEdited"),
                      ks::method<beautifyName>("beautifyName"),
                  },
                  {
                      ks::method<isIdentifierStartingChar>("_isIdentifierStartingChar:"),
                      ks::method<isIdentifierChar>("_isIdentifierChar:"),
                  });
