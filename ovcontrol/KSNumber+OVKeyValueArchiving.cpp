// The category OVKeyValueArchiving of KSNumber (and of the placeholder that
// allocating a decimal number answers): a number is archived as its class
// name and its text, and read back as a number of that kind, so decimals
// and 64-bit integers keep every digit. The written form is the text alone.
#include <cstdlib>

#include "keelson/collections/KSConcreteNumber.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/OVNumberText.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;

BOOL inheritsFrom(Class cls, Class ancestor) {
  for (; cls; cls = class_getSuperclass(cls)) {
    if (cls == ancestor) return YES;
  }
  return NO;
}

// The type code a concrete number class holds, 0 for any other class.
const char* typeOfConcreteClass(Class cls) {
  if (cls == KSshortNumber::class_()) return "s";
  if (cls == KSunsignedShortNumber::class_()) return "S";
  if (cls == KSintNumber::class_()) return "i";
  if (cls == KSunsignedIntNumber::class_()) return "I";
  if (cls == KSlongLongNumber::class_()) return "q";
  if (cls == KSunsignedLongLongNumber::class_()) return "Q";
  if (cls == KSfloatNumber::class_()) return "f";
  if (cls == KSdoubleNumber::class_()) return "d";
  return nullptr;
}

void encodeWithKeyValueArchiver(KSNumber* self, SEL, id archiver) {
  ks::as<OVKeyValueArchiver>(archiver)->encodeObject_forKey(self->stringValue(), ks::str<"value">());
}

// The receiver (a fresh instance or a placeholder) gives way to the number
// of the recorded class; nil when there is no text to read.
id initWithKeyValueUnarchiver(id self, SEL, id unarchiver) {
  auto* reader = ks::as<OVKeyValueUnarchiver>(unarchiver);
  id text = reader->decodeObjectForKey(ks::str<"value">());
  id className = reader->_propertyList->objectForKey(ks::str<"class">());
  ks::rootFace(self)->release();
  if (!ks::rootFace(text)->isKindOfClass(KSString::class_())) return nil;
  Class cls = ks::rootFace(className)->isKindOfClass(KSString::class_())
                  ? obrt_getClass(ks::as<KSString>(className)->UTF8String())
                  : Nil;
  return OVNewNumberOfClassFromText(cls, ks::as<KSString>(text));
}

}  // namespace

extern "C" KSNumber* OVNewNumberOfClassFromText(Class numberClass, KSString* text) {
  if (!text) return nil;
  if (numberClass && inheritsFrom(numberClass, KSDecimalNumber::class_())) {
    return KSDecimalNumber::class_()->alloc()->initWithString(text);
  }
  if (const char* type = typeOfConcreteClass(numberClass)) {
    return KSNumber::class_()->__numberWithString_type(text, KSString::class_()->stringWithUTF8String(type))->retain();
  }
  return OVNewNumberFromText(text);
}

KS_REGISTER_CATEGORY(KSNumber, OVKeyValueArchiving,
                     {ks::method<encodeWithKeyValueArchiver>("encodeWithKeyValueArchiver:"),
                      ks::method<initWithKeyValueUnarchiver>("initWithKeyValueUnarchiver:")});
KS_REGISTER_CATEGORY(KSDecimalNumberPlaceholder, OVKeyValueArchiving,
                     {ks::method<initWithKeyValueUnarchiver>("initWithKeyValueUnarchiver:")});
