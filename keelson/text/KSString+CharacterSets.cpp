// The category CharacterSets on KSString: searching for a member of a
// character set, the composed character sequence around an index (a base
// character with its following non-base characters, a surrogate pair kept
// whole) and the common prefix in whole sequences. Every answered range
// lies inside the receiver.
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSStringStorage.h"
#include "keelson/text/KSString.h"

namespace {

constexpr KSRange notFound{KSNotFound, 0};

bool isHigh(unichar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(unichar c) { return c >= 0xDC00 && c <= 0xDFFF; }
uint32_t endOf(KSRange r) { return r.location + r.length; }

KSRange rangeOfCharacterFromSetOptionsRange(KSString* self, SEL cmd, KSCharacterSet* set,
                                            KSStringCompareOptions options, KSRange range) {
  if (!ks::rangeWithin(range, self->length())) ks::raiseOutOfBounds(self, cmd);
  if (range.length == 0 || !set) return notFound;
  bool backwards = options & KSBackwardsSearch, anchored = options & KSAnchoredSearch;
  for (uint32_t step = 0; step < range.length; step++) {
    uint32_t index = backwards ? range.location + range.length - 1 - step : range.location + step;
    if (set->characterIsMember(self->characterAtIndex(index))) return KSRange{index, 1};
    if (anchored) break;
  }
  return notFound;
}

KSRange rangeOfCharacterFromSetOptions(KSString* self, SEL, KSCharacterSet* set, KSStringCompareOptions options) {
  return self->rangeOfCharacterFromSet_options_range(set, options, KSRange{0, self->length()});
}

KSRange rangeOfCharacterFromSet(KSString* self, SEL, KSCharacterSet* set) {
  return self->rangeOfCharacterFromSet_options_range(set, KSStringCompareOptions(0), KSRange{0, self->length()});
}

KSRange rangeOfComposedCharacterSequenceAtIndex(KSString* self, SEL cmd, uint32_t index) {
  uint32_t n = self->length();
  if (index >= n) ks::raiseOutOfBounds(self, cmd);
  KSCharacterSet* nonBase = KSCharacterSet::class_()->nonBaseCharacterSet();
  uint32_t start = index;
  while (start > 0 && nonBase->characterIsMember(self->characterAtIndex(start))) start--;
  if (start > 0 && isLow(self->characterAtIndex(start)) && isHigh(self->characterAtIndex(start - 1))) start--;
  uint32_t end = index + 1;
  if (isHigh(self->characterAtIndex(index)) && end < n && isLow(self->characterAtIndex(end))) end++;
  while (end < n && nonBase->characterIsMember(self->characterAtIndex(end))) end++;
  return KSRange{start, end - start};
}

id commonPrefixWithStringOptions(KSString* self, SEL, KSString* other, KSStringCompareOptions options) {
  uint32_t n = self->length(), matched = 0, otherLength = other ? other->length() : 0;
  auto anchored = KSStringCompareOptions(options | KSAnchoredSearch);
  for (uint32_t end = 0; end < n;) {
    end = endOf(self->rangeOfComposedCharacterSequenceAtIndex(end));
    if (end > otherLength) break;
    KSRange found =
        other->rangeOfString_options_range(self->substringToIndex(end), anchored, KSRange{0, otherLength});
    if (found.length == 0) break;
    matched = end;
  }
  return self->substringToIndex(matched);
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, CharacterSets,
                     {
                         ks::method<rangeOfCharacterFromSetOptionsRange>("rangeOfCharacterFromSet:options:range:"),
                         ks::method<rangeOfCharacterFromSetOptions>("rangeOfCharacterFromSet:options:"),
                         ks::method<rangeOfCharacterFromSet>("rangeOfCharacterFromSet:"),
                         ks::method<rangeOfComposedCharacterSequenceAtIndex>("rangeOfComposedCharacterSequenceAtIndex:"),
                         ks::method<commonPrefixWithStringOptions>("commonPrefixWithString:options:"),
                     });
