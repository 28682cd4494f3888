// The abstract mutable string: every edit is one replaceCharactersInRange:
// withString:, which subclasses define. The class-side constructors always
// make KSConcreteMutableString instances in the default zone, so a mutable
// constructor never answers an immutable string.
#include "keelson/text/KSMutableString.h"

#include <cstring>

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConcreteMutableString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSString+Creation.h"

namespace {

KSConcreteMutableString* newConcrete() {
  return ks::as<KSConcreteMutableString>(KSAllocateObject(KSConcreteMutableString::class_(), 0, nullptr));
}

KSMutableString* autoreleased(id string) { return KSAutorelease(ks::as<KSMutableString>(string)); }

// Releases a temporary string however the scope is left.
struct Temporary {
  KSString* string;
  ~Temporary() { KSRelease(string); }
};

// ---- Class side.

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == KSMutableString::class_())
    return KSAllocateObject(KSConcreteMutableString::class_(), 0, zone);
  return KSAllocateObject(self, 0, zone);
}

KSMutableString* stringWithCapacity(Class, SEL, uint32_t capacity) {
  return autoreleased(newConcrete()->initWithCapacity(capacity));
}

KSMutableString* stringWithCharactersLength(Class, SEL, const unichar* characters, uint32_t length) {
  return autoreleased(newConcrete()->initWithCharacters_length(characters, length));
}

KSMutableString* stringWithCStringLength(Class, SEL, const char* bytes, uint32_t length) {
  return autoreleased(newConcrete()->initWithCString_length(bytes, length));
}

KSMutableString* stringWithCString(Class self, SEL _cmd, const char* bytes) {
  if (!bytes) ks::raise(KSInvalidArgumentException, "[%s %s]: NULL cString", self->name, sel_getName(_cmd));
  return stringWithCStringLength(self, _cmd, bytes, static_cast<uint32_t>(strlen(bytes)));
}

KSMutableString* stringWithFormatLocale(Class, SEL, KSString* format, id locale, KSArgList arguments) {
  return autoreleased(newConcrete()->initWithFormat_locale_arguments(format, locale, arguments));
}

KSMutableString* stringWithFormat(Class self, SEL _cmd, KSString* format, KSArgList arguments) {
  return stringWithFormatLocale(self, _cmd, format, nil, arguments);
}

KSMutableString* localizedStringWithFormat(Class self, SEL _cmd, KSString* format, KSArgList arguments) {
  return stringWithFormatLocale(self, _cmd, format, ks::userLocale(), arguments);
}

KSMutableString* stringWithContentsOfFile(Class, SEL, KSString* path) {
  return autoreleased(newConcrete()->initWithContentsOfFile(path));
}

// ---- Abstract operations.

void replaceWithString(KSMutableString* self, SEL _cmd, KSRange, KSString*) {
  KSRequestConcreteImplementation(self, _cmd, KSMutableString::class_());
}

id initWithCapacity(KSMutableString* self, SEL _cmd, uint32_t) { _KSRequestConcreteObject(self, _cmd); }

// ---- Edits in terms of the primitive.

void insertStringAtIndex(KSMutableString* self, SEL, KSString* string, uint32_t index) {
  self->replaceCharactersInRange_withString(KSMakeRange(index, 0), string);
}

void appendString(KSMutableString* self, SEL, KSString* string) {
  self->replaceCharactersInRange_withString(KSMakeRange(self->length(), 0), string);
}

void deleteCharactersInRange(KSMutableString* self, SEL, KSRange range) {
  self->replaceCharactersInRange_withString(range, __KSEmptyString);
}

void setString(KSMutableString* self, SEL, KSString* string) {
  self->replaceCharactersInRange_withString(KSMakeRange(0, self->length()), string);
}

void replaceWithCString(KSMutableString* self, SEL, KSRange range, const char* bytes, uint32_t count) {
  Temporary temporary{
      _KSPlaceholderStringFromZone(nullptr)->initWithCString_length(bytes, count)};
  self->replaceCharactersInRange_withString(range, temporary.string);
}

void replaceWithCharacters(KSMutableString* self, SEL, KSRange range, const unichar* characters, uint32_t count) {
  Temporary temporary{
      _KSPlaceholderStringFromZone(nullptr)->initWithCharacters_length(characters, count)};
  self->replaceCharactersInRange_withString(range, temporary.string);
}

void appendFormat(KSMutableString* self, SEL, KSString* format, KSArgList arguments) {
  Temporary temporary{
      _KSPlaceholderStringFromZone(nullptr)->initWithFormat_locale_arguments(format, nil, arguments)};
  self->appendString(temporary.string);
}

// ---- Archiving.

Class classForCoder(KSMutableString*, SEL) { return KSMutableString::class_(); }

id initWithCoder(KSMutableString* self, SEL, KSCoder* coder) {
  uint32_t version = ks::coderVersionForClassName(coder, ks::str<"KSString">());
  if (version == 0) return self->initWithString(ks::as<KSString>(ks::coderDecodePropertyList(coder)));
  if (version == 1) return ks::initStringFromCoderBytes(self, coder);
  ks::raise(KSGenericException, "KSMutableString cannot decode class version %u", version);
}

}  // namespace

KS_CLASS_DEFINITION(KSMutableString, KSString);
KS_REGISTER_CLASS(KSMutableString,
                  {
                      ks::method<replaceWithString>("replaceCharactersInRange:withString:"),
                      ks::method<initWithCapacity>("initWithCapacity:"),
                      ks::method<insertStringAtIndex>("insertString:atIndex:"),
                      ks::method<appendString>("appendString:"),
                      ks::method<deleteCharactersInRange>("deleteCharactersInRange:"),
                      ks::method<setString>("setString:"),
                      ks::method<replaceWithCString>("replaceCharactersInRange:withCString:length:"),
                      ks::method<replaceWithCharacters>("replaceCharactersInRange:withCharacters:length:"),
                      ks::method<appendFormat>("appendFormat:"),
                      ks::method<classForCoder>("classForCoder"),
                      ks::method<initWithCoder>("initWithCoder:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<stringWithCapacity>("stringWithCapacity:"),
                      ks::method<stringWithCharactersLength>("stringWithCharacters:length:"),
                      ks::method<stringWithCString>("stringWithCString:"),
                      ks::method<stringWithCStringLength>("stringWithCString:length:"),
                      ks::method<stringWithFormat>("stringWithFormat:"),
                      ks::method<stringWithFormatLocale>("stringWithFormat:locale:"),
                      ks::method<localizedStringWithFormat>("localizedStringWithFormat:"),
                      ks::method<stringWithContentsOfFile>("stringWithContentsOfFile:"),
                  });
