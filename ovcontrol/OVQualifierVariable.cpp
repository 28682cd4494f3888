// The methods of OVQualifierVariable: a name (retained, without the dollar
// sign) that describes itself as "$name" and is stored as one object.
#include "ovcontrol/OVQualifierVariable.h"

#include "keelson/objects/KSCoder.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/_OVQualifierSupport.h"

namespace {

using ks::sel;

OVQualifierVariable* initWithKey(OVQualifierVariable* self, SEL, KSString* name) {
  self = ks::sendSuper<OVQualifierVariable*>(&OVQualifierVariable::_obrt_class, self, sel<"init">());
  if (self) self->_key = name->copy();
  return self;
}

OVQualifierVariable* initWithString(OVQualifierVariable* self, SEL, KSString* text) {
  if (text->hasPrefix(ks::str<"$">())) text = text->substringFromIndex(1);
  return self->initWithKey(text);
}

id variableWithKey(Class self, SEL, KSString* name) {
  return ks::asClass<OVQualifierVariable>(self)->alloc()->initWithKey(name)->autorelease();
}

void dealloc(OVQualifierVariable* self, SEL) {
  KSRelease(self->_key);
  ks::sendSuper<void>(&OVQualifierVariable::_obrt_class, self, sel<"dealloc">());
}

KSString* key(OVQualifierVariable* self, SEL) { return self->_key; }

KSString* description(OVQualifierVariable* self, SEL) {
  return KSString::class_()->stringWithFormat(ks::str<"$%@">(), self->_key);
}

void encodeWithCoder(OVQualifierVariable* self, SEL, KSCoder* coder) { coder->encodeObject(self->_key); }

id initWithCoder(OVQualifierVariable* self, SEL, KSCoder* coder) {
  ks::FreeReceiverOnRaise guard(self);
  self = ks::sendSuper<OVQualifierVariable*>(&OVQualifierVariable::_obrt_class, self, sel<"init">());
  ks::DecodedObject decoded;
  coder->decodeValueOfObrtType_at("@", &decoded.object);
  self->_key = KSRetain(ks::as<KSString>(decoded.object));
  guard.dismiss();
  return self;
}

void encodeWithKeyValueArchiver(OVQualifierVariable* self, SEL, OVKeyValueArchiver* archiver) {
  archiver->encodeObject_forKey(self->_key, ks::str<"_key">());
}

id initWithKeyValueUnarchiver(OVQualifierVariable* self, SEL, OVKeyValueUnarchiver* unarchiver) {
  ks::FreeReceiverOnRaise guard(self);
  self = ks::sendSuper<OVQualifierVariable*>(&OVQualifierVariable::_obrt_class, self, sel<"init">());
  self->_key = KSRetain(ks::as<KSString>(unarchiver->decodeObjectForKey(ks::str<"_key">())));
  guard.dismiss();
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(OVQualifierVariable, KSObject);
KS_REGISTER_CLASS(OVQualifierVariable,
                  {ks::method<initWithKey>("initWithKey:"), ks::method<initWithString>("initWithString:"),
                   ks::method<dealloc>("dealloc"), ks::method<key>("key"), ks::method<description>("description"),
                   ks::method<encodeWithCoder>("encodeWithCoder:"), ks::method<initWithCoder>("initWithCoder:"),
                   ks::method<encodeWithKeyValueArchiver>("encodeWithKeyValueArchiver:"),
                   ks::method<initWithKeyValueUnarchiver>("initWithKeyValueUnarchiver:")},
                  {ks::method<variableWithKey>("variableWithKey:")},
                  {ks::ivar<&OVQualifierVariable::_key>("_key")});
