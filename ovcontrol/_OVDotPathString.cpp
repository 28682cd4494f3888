// _OVDotPathString and the split of key paths at their first dot, for any
// string (KSString category) and ready-made for a pre-split path. A
// pre-split path answers its kept prefix and suffix without copying them.
#include "ovcontrol/_OVDotPathString.h"

#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"

namespace {

using ks::sel;

BOOL stringDotPrefixSuffix(KSString* self, SEL, KSString** prefix, KSString** suffix) {
  KSRange dot = self->rangeOfString(ks::str<".">());
  if (dot.length == 0) return NO;
  *prefix = self->substringToIndex(dot.location);
  *suffix = self->substringFromIndex(dot.location + 1);
  return YES;
}

KSString* fastDotPathString(KSString* self, SEL) {
  return _OVDotPathString::class_()->alloc()->initWithString(self)->autorelease();
}

_OVDotPathString* initWithString(_OVDotPathString* self, SEL, KSString* string) {
  self->_string = string->copy();
  KSString *prefix, *suffix;
  if (stringDotPrefixSuffix(string, nullptr, &prefix, &suffix)) {
    self->_prefix = KSRetain(prefix);
    // Only a suffix that splits again is worth keeping split: a last key
    // wrapped here would answer each hash and comparison by a further send
    // and by characters, not by its bytes.
    if (suffix->rangeOfString(ks::str<".">()).length)
      self->_suffix = _OVDotPathString::class_()->alloc()->initWithString(suffix);
    else
      self->_suffix = suffix->copy();
  }
  return self;
}

BOOL dotPrefixSuffix(_OVDotPathString* self, SEL, KSString** prefix, KSString** suffix) {
  if (!self->_prefix) return NO;
  *prefix = self->_prefix;
  *suffix = self->_suffix;
  return YES;
}

uint32_t length(_OVDotPathString* self, SEL) { return self->_string->length(); }
unichar characterAtIndex(_OVDotPathString* self, SEL, uint32_t index) {
  return self->_string->characterAtIndex(index);
}
BOOL isEqualToString(_OVDotPathString* self, SEL, KSString* other) { return self->_string->isEqualToString(other); }
uint32_t hash(_OVDotPathString* self, SEL) { return ks::rootFace(self->_string)->hash(); }
void getCharacters(_OVDotPathString* self, SEL, unichar* buffer) { self->_string->getCharacters(buffer); }
void getCharactersRange(_OVDotPathString* self, SEL, unichar* buffer, KSRange range) {
  self->_string->getCharacters_range(buffer, range);
}

// It never changes, so it is its own copy, as the other immutable strings
// are: tables that keep a copy of their key then hold this very path.
id copyWithZone(_OVDotPathString* self, SEL cmd, KSZone* zone) {
  if (KSShouldRetainWithZone(self, zone)) return self->retain();
  return ks::sendSuper<id>(&_OVDotPathString::_obrt_class, self, cmd, zone);
}

void dealloc(_OVDotPathString* self, SEL) {
  KSRelease(self->_string);
  KSRelease(self->_prefix);
  KSRelease(self->_suffix);
  ks::sendSuper<void>(&_OVDotPathString::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(_OVDotPathString, KSString);
KS_REGISTER_CLASS(_OVDotPathString,
                  {
                      ks::method<initWithString>("initWithString:"),
                      ks::method<dotPrefixSuffix>("_dotPrefix:suffix:"),
                      ks::method<length>("length"),
                      ks::method<characterAtIndex>("characterAtIndex:"),
                      ks::method<isEqualToString>("isEqualToString:"),
                      ks::method<hash>("hash"),
                      ks::method<getCharacters>("getCharacters:"),
                      ks::method<getCharactersRange>("getCharacters:range:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {},
                  {ks::ivar<&_OVDotPathString::_string>("_string"), ks::ivar<&_OVDotPathString::_prefix>("_prefix"),
                   ks::ivar<&_OVDotPathString::_suffix>("_suffix")});
KS_REGISTER_CATEGORY(KSString, OVKeyPaths,
                     {ks::method<stringDotPrefixSuffix>("_dotPrefix:suffix:"),
                      ks::method<fastDotPathString>("_fastDotPathString")});
