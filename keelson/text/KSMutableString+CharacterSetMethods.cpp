// The category CharacterSetMethods on KSMutableString: deleting every
// character of a set and replacing the first, last or every occurrence of
// a string. Replacing every occurrence is one pass from the left that
// resumes after each replacement it inserted, so inserted text is never
// searched again and the pass always ends.
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSMutableString.h"

namespace {

// Each search starts where the last character went: what stands before it
// was searched already and holds no member, so the first member found from
// there is the first of the whole receiver, and a long text costs one pass
// in place of a pass from the start for every character deleted.
void deleteAllCharactersFromSet(KSMutableString* self, SEL, KSCharacterSet* set) {
  for (uint32_t from = 0;;) {
    KSRange found = self->rangeOfCharacterFromSet_options_range(set, 0, KSMakeRange(from, self->length() - from));
    if (found.location == KSNotFound || found.length == 0) return;
    self->replaceCharactersInRange_withString(found, KSString::class_()->string());
    from = found.location;
  }
}

void replaceAll(KSMutableString* self, SEL, KSString* target, KSString* replacement) {
  if (!target || target->length() == 0) return;
  if (!replacement) replacement = KSString::class_()->string();
  uint32_t inserted = replacement->length();
  for (uint32_t from = 0; from <= self->length();) {
    KSRange found = self->rangeOfString_options_range(target, 0, KSMakeRange(from, self->length() - from));
    if (found.location == KSNotFound || found.length == 0) return;
    self->replaceCharactersInRange_withString(found, replacement);
    from = found.location + inserted;
  }
}

void replaceOne(KSMutableString* self, KSString* target, KSString* replacement, KSStringCompareOptions options) {
  if (!target || target->length() == 0) return;
  if (!replacement) replacement = KSString::class_()->string();
  KSRange found = self->rangeOfString_options_range(target, options, KSMakeRange(0, self->length()));
  if (found.location != KSNotFound && found.length) self->replaceCharactersInRange_withString(found, replacement);
}

void replaceFirst(KSMutableString* self, SEL, KSString* target, KSString* replacement) {
  replaceOne(self, target, replacement, 0);
}

void replaceLast(KSMutableString* self, SEL, KSString* target, KSString* replacement) {
  replaceOne(self, target, replacement, KSBackwardsSearch);
}

}  // namespace

KS_REGISTER_CATEGORY(KSMutableString, CharacterSetMethods,
                     {
                         ks::method<deleteAllCharactersFromSet>("_deleteAllCharactersFromSet:"),
                         ks::method<replaceAll>("_replaceAllAppearancesOfString:withString:"),
                         ks::method<replaceFirst>("_replaceFirstAppearanceOfString:withString:"),
                         ks::method<replaceLast>("_replaceLastAppearanceOfString:withString:"),
                     });
