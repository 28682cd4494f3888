// The category OVValidation of KSException: building validation exceptions,
// gathering several into one, and copies with entries added to the user
// info. An exception never changes after it is made, so every operation that
// adds an entry answers a new exception of the receiver's class.
#include <cctype>
#include <cstring>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatEngine.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVValidation.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(OVValidationException);
KS_DEFINE_CONSTANT_STRING(OVValidatedObjectUserInfoKey);
KS_DEFINE_CONSTANT_STRING(OVValidatedPropertyUserInfoKey);
KS_DEFINE_CONSTANT_STRING(OVAdditionalExceptionsKey);
}

// Validation asks for one of these per key of every object it saves, so a
// name that fits the buffer is put together without the heap.
SEL ov::selectorWithCapitalizedKey(const char* prefix, KSString* key, const char* suffix) {
  const char* text = key ? key->cString() : "";
  size_t prefixLength = std::strlen(prefix), textLength = std::strlen(text), suffixLength = std::strlen(suffix);
  size_t length = prefixLength + textLength + suffixLength;
  char buffer[128];
  std::string large;
  char* name = buffer;
  if (length >= sizeof buffer) {
    large.resize(length);
    name = large.data();
  }
  std::memcpy(name, prefix, prefixLength);
  std::memcpy(name + prefixLength, text, textLength);
  std::memcpy(name + prefixLength + textLength, suffix, suffixLength);
  name[length] = '\0';
  char& first = name[prefixLength];
  if (textLength && std::islower(static_cast<unsigned char>(first))) first = static_cast<char>(std::toupper(first));
  return sel_registerName(name);
}

namespace {

id validationExceptionWithFormat(Class self, SEL, KSString* format, KSArgList arguments) {
  KSString* reason = KSAutorelease(ks::newStringWithFormat(format, nil, arguments, nullptr));
  return ks::asClass<KSException>(self)->exceptionWithName_reason_userInfo(OVValidationException, reason, nil);
}

id exceptionAddingEntriesToUserInfo(KSException* self, SEL, KSDictionary* entries) {
  KSDictionary* old = ks::as<KSDictionary>(self->userInfo());
  KSMutableDictionary* info = old ? old->mutableCopy()->autorelease() : KSMutableDictionary::class_()->dictionary();
  info->addEntriesFromDictionary(entries);
  return ks::asClass<KSException>(self->getClass())
      ->exceptionWithName_reason_userInfo(self->name(), self->reason(), info);
}

id aggregateExceptionWithExceptions(Class, SEL, KSArray* exceptions) {
  uint32_t count = exceptions->count();
  if (count == 0) {
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        ks::str<"aggregateExceptionWithExceptions: needs at least one exception">());
  }
  auto* first = ks::as<KSException>(exceptions->objectAtIndex(0));
  if (count == 1) return first;
  return first->exceptionAddingEntriesToUserInfo(
      KSDictionary::class_()->dictionaryWithObject_forKey(exceptions, OVAdditionalExceptionsKey));
}

id exceptionRememberingObjectKey(KSException* self, SEL, id object, KSString* key) {
  KSMutableDictionary* entries = KSMutableDictionary::class_()->dictionaryWithCapacity(2);
  if (object) entries->setObject_forKey(object, OVValidatedObjectUserInfoKey);
  if (key) entries->setObject_forKey(key, OVValidatedPropertyUserInfoKey);
  return self->exceptionAddingEntriesToUserInfo(entries);
}

}  // namespace

KS_REGISTER_CATEGORY(KSException, OVValidation,
                     {ks::method<exceptionAddingEntriesToUserInfo>("exceptionAddingEntriesToUserInfo:"),
                      ks::method<exceptionRememberingObjectKey>("exceptionRememberingObject:key:")},
                     {ks::method<validationExceptionWithFormat>("validationExceptionWithFormat:"),
                      ks::method<aggregateExceptionWithExceptions>("aggregateExceptionWithExceptions:")});
