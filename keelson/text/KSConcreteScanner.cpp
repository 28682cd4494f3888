// The concrete scanner's storage and accessors. The string is an owned
// copy, so the location checked against its length stays valid; the skip
// set is an owned copy too.
#include "keelson/text/KSConcreteScanner.h"

#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"

namespace {

using ks::sel;
using Scanner = KSConcreteScanner;

id initWithString(Scanner* self, SEL, KSString* string) {
  self->scanString = string ? ks::send<KSString*>(string, sel<"copyWithZone:">(), (KSZone*)nullptr)
                            : KSRetain(ks::str<"">());
  self->skipSet = KSRetain(KSCharacterSet::class_()->whitespaceAndNewlineCharacterSet());
  return self;
}

void dealloc(Scanner* self, SEL) {
  KSRelease(self->scanString);
  KSRelease(self->skipSet);
  KSRelease(self->locale_);
  ks::sendSuper<void>(&Scanner::_obrt_class, self, sel<"dealloc">());
}

id string(Scanner* self, SEL) { return self->scanString; }
uint32_t scanLocation(Scanner* self, SEL) { return self->scanLocation_; }

void setScanLocation(Scanner* self, SEL cmd, uint32_t location) {
  if (location > self->scanString->length())
    ks::raise(KSRangeException, "[%s %s]: Out of bounds", self->isa->name, sel_getName(cmd));
  self->scanLocation_ = location;
}

id charactersToBeSkipped(Scanner* self, SEL) { return self->skipSet; }
void setCharactersToBeSkipped(Scanner* self, SEL, KSCharacterSet* set) {
  KSCharacterSet* old = self->skipSet;
  self->skipSet = set ? ks::send<KSCharacterSet*>(set, sel<"copyWithZone:">(), (KSZone*)nullptr) : nullptr;
  if (old) KSAutorelease(old);
}

BOOL caseSensitive(Scanner* self, SEL) { return (self->flags & 1) ? YES : NO; }
void setCaseSensitive(Scanner* self, SEL, BOOL flag) { self->flags = flag ? (self->flags | 1) : (self->flags & ~1u); }

id locale(Scanner* self, SEL) { return self->locale_; }
void setLocale(Scanner* self, SEL, id locale) {
  if (locale == self->locale_) return;
  KSRetain(locale);
  KSRelease(self->locale_);
  self->locale_ = locale;
}

id copyWithZone(Scanner* self, SEL, KSZone*) {
  auto* copy = static_cast<Scanner*>(KSAllocateObject(Scanner::class_(), 0, nullptr));
  initWithString(copy, nullptr, self->scanString);
  setCharactersToBeSkipped(copy, nullptr, self->skipSet);
  copy->scanLocation_ = self->scanLocation_;
  copy->flags = self->flags;
  setLocale(copy, nullptr, self->locale_);
  return copy;
}

}  // namespace

KS_CLASS_DEFINITION(KSConcreteScanner, KSScanner);
KS_REGISTER_CLASS(KSConcreteScanner,
                  {
                      ks::method<initWithString>("initWithString:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<string>("string"),
                      ks::method<scanLocation>("scanLocation"),
                      ks::method<setScanLocation>("setScanLocation:"),
                      ks::method<charactersToBeSkipped>("charactersToBeSkipped"),
                      ks::method<setCharactersToBeSkipped>("setCharactersToBeSkipped:"),
                      ks::method<caseSensitive>("caseSensitive"),
                      ks::method<setCaseSensitive>("setCaseSensitive:"),
                      ks::method<locale>("locale"),
                      ks::method<setLocale>("setLocale:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                  },
                  {},
                  {ks::ivar<&Scanner::scanString>("scanString"), ks::ivar<&Scanner::skipSet>("skipSet"),
                   ks::ivar<&Scanner::locale_>("locale"), ks::ivar<&Scanner::scanLocation_>("scanLocation"),
                   ks::ivar<&Scanner::flags>("flags")});
