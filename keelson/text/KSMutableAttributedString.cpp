// The abstract mutable attributed string: the range operations built on the
// primitives replaceCharactersInRange:withString: and setAttributes:range:,
// each bracketed by beginEditing and endEditing when it changes anything.
// A range past the end raises before anything changes.
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConcreteAttributedString.h"

namespace {

using ks::sel;

// The shared empty attributed string deleteCharactersInRange: inserts.
KSAttributedString* emptyAttributedString() {
  static KSAttributedString* const empty = KSConcreteAttributedString::class_()->alloc()->init();
  return empty;
}

void checkRange(KSMutableAttributedString* self, SEL cmd, KSRange range) {
  uint32_t length = self->length();
  if (range.location > length || range.length > length - range.location) ks::raiseOutOfBounds(self, cmd);
}

// ---- Primitives.

void replaceCharactersInRangeWithString(KSMutableAttributedString* self, SEL _cmd, KSRange, KSString*) {
  KSRequestConcreteImplementation(self, _cmd, KSMutableAttributedString::class_());
}
void setAttributesRange(KSMutableAttributedString* self, SEL _cmd, KSDictionary*, KSRange) {
  KSRequestConcreteImplementation(self, _cmd, KSMutableAttributedString::class_());
}

// ---- Built on them.

id mutableString(KSMutableAttributedString* self, SEL) {
  return KSMutableStringProxyForMutableAttributedString::class_()->alloc()->initWithMutableAttributedString(self)
      ->autorelease();
}

// Gives every run over range the dictionary change(run's dictionary), an
// owned mutable dictionary.
template <class Change>
void changeRuns(KSMutableAttributedString* self, SEL cmd, KSRange range, Change change) {
  checkRange(self, cmd, range);
  if (range.length == 0) return;
  self->beginEditing();
  ks::forEachRun(self, range, [&](KSDictionary* d, KSRange run) {
    KSMutableDictionary* changed = change(d);
    ks::Undo release([changed] { changed->release(); });
    self->setAttributes_range(changed, run);
  });
  self->endEditing();
}

void addAttributeValueRange(KSMutableAttributedString* self, SEL _cmd, id key, id value, KSRange range) {
  changeRuns(self, _cmd, range, [&](KSDictionary* d) {
    KSMutableDictionary* m = d->mutableCopyWithZone(nullptr);
    m->setObject_forKey(value, key);
    return m;
  });
}

void addAttributesRange(KSMutableAttributedString* self, SEL _cmd, KSDictionary* attributes, KSRange range) {
  changeRuns(self, _cmd, range, [&](KSDictionary* d) {
    KSMutableDictionary* m = d->mutableCopyWithZone(nullptr);
    m->addEntriesFromDictionary(attributes);
    return m;
  });
}

void addAttributesWeaklyRange(KSMutableAttributedString* self, SEL _cmd, KSDictionary* attributes, KSRange range) {
  changeRuns(self, _cmd, range, [&](KSDictionary* d) {
    KSMutableDictionary* m = attributes ? attributes->mutableCopyWithZone(nullptr)
                                        : KSMutableDictionary::class_()->alloc()->initWithCapacity(0);
    m->addEntriesFromDictionary(d);
    return m;
  });
}

void removeAttributeRange(KSMutableAttributedString* self, SEL _cmd, id key, KSRange range) {
  changeRuns(self, _cmd, range, [&](KSDictionary* d) {
    KSMutableDictionary* m = d->mutableCopyWithZone(nullptr);
    m->removeObjectForKey(key);
    return m;
  });
}

void replaceCharactersInRangeWithAttributedString(KSMutableAttributedString* self, SEL _cmd, KSRange range,
                                                  KSAttributedString* string) {
  checkRange(self, _cmd, range);
  // Its runs are read after its text changed: read them from a copy.
  if (string == self) string = self->copyWithZone(nullptr)->autorelease();
  self->beginEditing();
  self->replaceCharactersInRange_withString(range, string->string());
  uint32_t at = range.location;
  ks::forEachRun(string, KSMakeRange(0, string->length()), [self, at](KSDictionary* d, KSRange run) {
    self->setAttributes_range(d, KSMakeRange(at + run.location, run.length));
  });
  self->endEditing();
}

void insertAttributedStringAtIndex(KSMutableAttributedString* self, SEL, KSAttributedString* string, uint32_t index) {
  self->replaceCharactersInRange_withAttributedString(KSMakeRange(index, 0), string);
}

void appendAttributedString(KSMutableAttributedString* self, SEL, KSAttributedString* string) {
  self->replaceCharactersInRange_withAttributedString(KSMakeRange(self->length(), 0), string);
}

void deleteCharactersInRange(KSMutableAttributedString* self, SEL, KSRange range) {
  self->replaceCharactersInRange_withAttributedString(range, emptyAttributedString());
}

void setAttributedString(KSMutableAttributedString* self, SEL, KSAttributedString* string) {
  self->replaceCharactersInRange_withAttributedString(KSMakeRange(0, self->length()), string);
}

void beginEditing(KSMutableAttributedString*, SEL) {}
void endEditing(KSMutableAttributedString*, SEL) {}

}  // namespace

KS_CLASS_DEFINITION(KSMutableAttributedString, KSAttributedString);
KS_REGISTER_CLASS(KSMutableAttributedString,
                  {
                      ks::method<replaceCharactersInRangeWithString>("replaceCharactersInRange:withString:"),
                      ks::method<setAttributesRange>("setAttributes:range:"),
                      ks::method<mutableString>("mutableString"),
                      ks::method<addAttributeValueRange>("addAttribute:value:range:"),
                      ks::method<addAttributesRange>("addAttributes:range:"),
                      ks::method<addAttributesWeaklyRange>("addAttributesWeakly:range:"),
                      ks::method<removeAttributeRange>("removeAttribute:range:"),
                      ks::method<replaceCharactersInRangeWithAttributedString>(
                          "replaceCharactersInRange:withAttributedString:"),
                      ks::method<insertAttributedStringAtIndex>("insertAttributedString:atIndex:"),
                      ks::method<appendAttributedString>("appendAttributedString:"),
                      ks::method<deleteCharactersInRange>("deleteCharactersInRange:"),
                      ks::method<setAttributedString>("setAttributedString:"),
                      ks::method<beginEditing>("beginEditing"),
                      ks::method<endEditing>("endEditing"),
                  });
