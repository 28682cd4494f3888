// The concrete mutable attributed string: a mutable string and a mutable
// run array that always cover the same number of positions. Every change
// checks its range before it touches either, edits the run array first,
// then the text, and reports itself with edited:range:changeInLength:.
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConcreteAttributedString.h"
#include "keelson/text/KSConstantString.h"

namespace {

using ks::sel;
using Concrete = KSConcreteMutableAttributedString;

constexpr uint32_t kAttributesChanged = 1, kCharactersChanged = 2;

void checkRange(Concrete* self, SEL cmd, KSRange range) {
  uint32_t length = self->mutableString_->length();
  if (range.location > length || range.length > length - range.location) ks::raiseOutOfBounds(self, cmd);
}

KSDictionary* runDictionary(Concrete* self, uint32_t index, KSRange* range) {
  return ks::as<KSDictionary>(self->mutableAttributes->objectAtIndex_effectiveRange(index, range));
}

id init(Concrete* self, SEL) { return self->initWithString(ks::str<"">()); }

id initWithAttributedString(Concrete* self, SEL, KSAttributedString* other) {
  self = ks::sendSuper<Concrete*>(&Concrete::_obrt_class, self, sel<"init">());
  if (!self) return self;
  ks::FreeReceiverOnRaise free(self);
  KSZone* zone = KSZoneFromPointer(self);
  if (!other) {
    self->mutableAttributes = KSMutableRLEArray::class_()->allocWithZone(zone)->init();
    self->mutableString_ = KSMutableString::class_()->allocWithZone(zone)->initWithCapacity(0);
  } else {
    if (KSRLEArray* runs = ks::sharedAttributeRuns(other))
      self->mutableAttributes = runs->mutableCopyWithZone(zone);
    else
      self->mutableAttributes = ks::copyAttributeRuns(other, zone);
    self->mutableString_ = other->string()->mutableCopyWithZone(zone);
  }
  free.dismiss();
  return self;
}

id initWithString(Concrete* self, SEL, KSString* string) {
  self = self->initWithAttributedString(nullptr);
  if (!self) return self;
  ks::FreeReceiverOnRaise free(self);
  self->replaceCharactersInRange_withString(KSMakeRange(0, 0), string);
  free.dismiss();
  return self;
}

id initWithStringAttributes(Concrete* self, SEL, KSString* string, KSDictionary* attributes) {
  self = self->initWithString(string);
  if (!self) return self;
  ks::FreeReceiverOnRaise free(self);
  uint32_t length = self->mutableString_->length();
  if (length > 0) {
    KSDictionary* d = ks::newAttributeDictionary(attributes);
    ks::Undo release([d] { KSRelease(d); });
    self->mutableAttributes->replaceObjectsInRange_withObject_length(KSMakeRange(0, length), d, length);
  }
  free.dismiss();
  return self;
}

id string(Concrete* self, SEL) { return self->mutableString_; }
uint32_t length(Concrete* self, SEL) { return self->mutableString_->length(); }
id runArrayHoldingAttributes(Concrete* self, SEL) { return self->mutableAttributes; }

id attributesAtIndexEffectiveRange(Concrete* self, SEL, uint32_t index, KSRange* range) {
  return self->mutableAttributes->objectAtIndex_effectiveRange(index, range);
}

id attributeAtIndexEffectiveRange(Concrete* self, SEL, id key, uint32_t index, KSRange* range) {
  return runDictionary(self, index, range)->objectForKey(key);
}

// The same walk as the abstract class's, over run indexes: no position
// lookups after the first, and the two sends of the loops looked up once.
id attributeAtIndexLongestEffectiveRange(Concrete* self, SEL, id key, uint32_t index, KSRange* range,
                                         KSRange limit) {
  KSRange first;
  uint32_t runIndex = 0;
  KSMutableRLEArray* runs = self->mutableAttributes;
  id v = ks::as<KSDictionary>(runs->objectAtIndex_effectiveRange_runIndex(index, &first, &runIndex))
             ->objectForKey(key);
  if (!range) return v;
  SEL atRun = sel<"objectAtRunIndex:length:">(), isEqual = sel<"isEqual:">();
  // Implementations called with their methods' own signatures.
  auto runAt = reinterpret_cast<id (*)(id, SEL, uint32_t, uint32_t*)>(_KSIMPForObjectAndSelector(runs, atRun));
  auto equal = v ? reinterpret_cast<BOOL (*)(id, SEL, id)>(_KSIMPForObjectAndSelector(v, isEqual)) : nullptr;
  auto same = [&](id d) {
    id w = ks::as<KSDictionary>(d)->objectForKey(key);
    return w == v || (v && w && equal(v, isEqual, w));
  };
  uint32_t start = first.location, end = first.location + first.length, limitEnd = limit.location + limit.length;
  uint32_t length = 0;
  for (uint32_t i = runIndex + 1; end < limitEnd; i++) {
    id d = runAt(runs, atRun, i, &length);
    if (!d || !same(d)) break;
    end += length;
  }
  for (uint32_t i = runIndex; start > limit.location && i > 0;) {
    id d = runAt(runs, atRun, --i, &length);
    if (!d || !same(d)) break;
    start -= length;
  }
  *range = KSIntersectionRange(limit, KSMakeRange(start, end - start));
  return v;
}

void replaceCharactersInRangeWithString(Concrete* self, SEL _cmd, KSRange range, KSString* string) {
  checkRange(self, _cmd, range);
  uint32_t k = string ? string->length() : 0, at = range.location, n = range.length;
  KSDictionary* d = nullptr;
  if (k > 0) {
    uint32_t length = self->mutableString_->length();
    if (n > 0)
      d = runDictionary(self, at, nullptr);
    else if (at > 0)
      d = runDictionary(self, at - 1, nullptr);
    else if (length > 0)
      d = runDictionary(self, 0, nullptr);
    else
      d = ks::emptyAttributeDictionary();
    KSRetain(d);
  }
  ks::Undo release([d] { KSRelease(d); });
  if (n > 0)
    self->mutableAttributes->replaceObjectsInRange_withObject_length(range, d, k);
  else if (k > 0)
    self->mutableAttributes->insertObject_range(d, KSMakeRange(at, k));
  self->mutableString_->replaceCharactersInRange_withString(range, string);
  self->edited_range_changeInLength(kCharactersChanged, range, int32_t(k) - int32_t(n));
}

void replaceCharactersInRangeWithAttributedString(Concrete* self, SEL _cmd, KSRange range,
                                                  KSAttributedString* string) {
  checkRange(self, _cmd, range);
  // Its runs are read while the receiver's change: read them from a copy.
  if (string == self) string = self->copyWithZone(nullptr)->autorelease();
  KSString* text = string->string();
  uint32_t k = text->length(), at = range.location;
  KSMutableRLEArray* runs = self->mutableAttributes;
  ks::forEachRun(string, KSMakeRange(0, k), [runs, at](KSDictionary* d, KSRange run) {
    KSDictionary* attributes = ks::newAttributeDictionary(d);
    ks::Undo release([attributes] { KSRelease(attributes); });
    runs->insertObject_range(attributes, KSMakeRange(at + run.location, run.length));
  });
  if (range.length > 0) runs->deleteObjectsInRange(KSMakeRange(at + k, range.length));
  self->mutableString_->replaceCharactersInRange_withString(range, text);
  self->edited_range_changeInLength(kAttributesChanged | kCharactersChanged, range,
                                    int32_t(k) - int32_t(range.length));
}

void setAttributesRange(Concrete* self, SEL, KSDictionary* attributes, KSRange range) {
  if (range.length == 0) return;
  KSDictionary* d = ks::newAttributeDictionary(attributes);
  ks::Undo release([d] { KSRelease(d); });
  self->mutableAttributes->replaceObjectsInRange_withObject_length(range, d, range.length);
  self->edited_range_changeInLength(kAttributesChanged, range, 0);
}

// Only the runs whose dictionary really changes are replaced.
void addAttributeValueRange(Concrete* self, SEL _cmd, id key, id value, KSRange range) {
  if (range.length == 0) return;
  checkRange(self, _cmd, range);
  for (uint32_t at = range.location, n = range.length; n > 0;) {
    KSRange run;
    KSDictionary* d = runDictionary(self, at, &run);
    KSRange cut = KSIntersectionRange(run, KSMakeRange(at, n));
    KSDictionary* changed = ks::send<KSDictionary*>(d, sel<"newWithKey:object:">(), key, value);
    ks::Undo release([changed] { KSRelease(changed); });
    if (changed != d) self->mutableAttributes->replaceObjectsInRange_withObject_length(cut, changed, cut.length);
    at += cut.length;
    n -= cut.length;
  }
  self->edited_range_changeInLength(kAttributesChanged, range, 0);
}

void editedRangeChangeInLength(Concrete*, SEL, uint32_t, KSRange, int32_t) {}

Class classForCoder(Concrete*, SEL) { return KSMutableAttributedString::class_(); }

id initWithCoder(Concrete* self, SEL, KSCoder* coder) {
  self = self->init();
  if (!self) return self;
  ks::FreeReceiverOnRaise free(self);
  _KSReadMutableAttributedStringWithCoder(coder, self);
  free.dismiss();
  return self;
}

void dealloc(Concrete* self, SEL) {
  KSRelease(self->mutableString_);
  KSRelease(self->mutableAttributes);
  ks::sendSuper<void>(&Concrete::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(KSConcreteMutableAttributedString, KSMutableAttributedString);
KS_REGISTER_CLASS(KSConcreteMutableAttributedString,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithAttributedString>("initWithAttributedString:"),
                      ks::method<initWithString>("initWithString:"),
                      ks::method<initWithStringAttributes>("initWithString:attributes:"),
                      ks::method<string>("string"),
                      ks::method<length>("length"),
                      ks::method<runArrayHoldingAttributes>("_runArrayHoldingAttributes"),
                      ks::method<attributesAtIndexEffectiveRange>("attributesAtIndex:effectiveRange:"),
                      ks::method<attributeAtIndexEffectiveRange>("attribute:atIndex:effectiveRange:"),
                      ks::method<attributeAtIndexLongestEffectiveRange>(
                          "attribute:atIndex:longestEffectiveRange:inRange:"),
                      ks::method<replaceCharactersInRangeWithString>("replaceCharactersInRange:withString:"),
                      ks::method<replaceCharactersInRangeWithAttributedString>(
                          "replaceCharactersInRange:withAttributedString:"),
                      ks::method<setAttributesRange>("setAttributes:range:"),
                      ks::method<addAttributeValueRange>("addAttribute:value:range:"),
                      ks::method<editedRangeChangeInLength>("edited:range:changeInLength:"),
                      ks::method<classForCoder>("classForCoder"),
                      ks::method<initWithCoder>("initWithCoder:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {},
                  {ks::ivar<&KSConcreteMutableAttributedString::mutableString_>("mutableString"),
                   ks::ivar<&KSConcreteMutableAttributedString::mutableAttributes>("mutableAttributes"),
                   ks::ivar<&KSConcreteMutableAttributedString::attributeFixingDisabled>("fields")});
