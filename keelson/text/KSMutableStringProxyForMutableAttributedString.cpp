// The mutable-string view of a mutable attributed string: it reads the
// attributed string's text and sends every edit to the attributed string
// itself, so the mutable-string operations keep attributes and text in step.
// It holds the attributed string retained for its whole life.
#include "keelson/text/KSConcreteAttributedString.h"

namespace {

using ks::sel;
using Proxy = KSMutableStringProxyForMutableAttributedString;

id initWithMutableAttributedString(Proxy* self, SEL, KSMutableAttributedString* string) {
  self = ks::sendSuper<Proxy*>(&Proxy::_obrt_class, self, sel<"init">());
  if (self) self->mutableAttributedString = string->retain();
  return self;
}

uint32_t length(Proxy* self, SEL) { return self->mutableAttributedString->length(); }

unichar characterAtIndex(Proxy* self, SEL, uint32_t index) {
  return self->mutableAttributedString->string()->characterAtIndex(index);
}

void getCharactersRange(Proxy* self, SEL, unichar* buffer, KSRange range) {
  self->mutableAttributedString->string()->getCharacters_range(buffer, range);
}

void replaceCharactersInRangeWithString(Proxy* self, SEL, KSRange range, KSString* string) {
  self->mutableAttributedString->replaceCharactersInRange_withString(range, string);
}

void dealloc(Proxy* self, SEL) {
  KSRelease(self->mutableAttributedString);
  ks::sendSuper<void>(&Proxy::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(KSMutableStringProxyForMutableAttributedString, KSMutableString);
KS_REGISTER_CLASS(KSMutableStringProxyForMutableAttributedString,
                  {
                      ks::method<initWithMutableAttributedString>("initWithMutableAttributedString:"),
                      ks::method<length>("length"),
                      ks::method<characterAtIndex>("characterAtIndex:"),
                      ks::method<getCharactersRange>("getCharacters:range:"),
                      ks::method<replaceCharactersInRangeWithString>("replaceCharactersInRange:withString:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {},
                  {ks::ivar<&KSMutableStringProxyForMutableAttributedString::mutableAttributedString>(
                      "mutableAttributedString")});
