// The concrete immutable attributed string: its own copy of the text and
// a run array covering exactly that text, or no run array at all when no
// character has attributes. A copy of another concrete string shares that
// string's run block instead of copying runs.
#include "keelson/text/KSConcreteAttributedString.h"

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/text/KSConstantString.h"

namespace {

using ks::sel;
using Concrete = KSConcreteAttributedString;

// A new run array in zone with source's runs, dictionaries passed through
// the attribute dictionary class.
KSMutableRLEArray* copyRuns(KSAttributedString* source, KSZone* zone) {
  KSMutableRLEArray* runs = KSMutableRLEArray::class_()->allocWithZone(zone)->init();
  ks::Undo release([runs] { runs->release(); });
  ks::forEachRun(source, KSMakeRange(0, source->length()), [runs](KSDictionary* d, KSRange run) {
    KSDictionary* attributes = ks::newAttributeDictionary(d);
    ks::Undo releaseAttributes([attributes] { KSRelease(attributes); });
    runs->insertObject_range(attributes, run);
  });
  release.dismiss();
  return runs;
}

// The run array that source shares, when it keeps one.
KSRLEArray* sharedRuns(KSAttributedString* source) {
  if (!source->respondsToSelector(sel<"_runArrayHoldingAttributes">())) return nullptr;
  return source->_runArrayHoldingAttributes();
}

id init(Concrete* self, SEL) { return self->initWithString(ks::str<"">()); }

id initWithString(Concrete* self, SEL, KSString* string) {
  self = ks::sendSuper<Concrete*>(&Concrete::_obrt_class, self, sel<"init">());
  if (!self) return self;
  ks::FreeReceiverOnRaise free(self);
  self->string_ = string->copyWithZone(KSZoneFromPointer(self));
  free.dismiss();
  return self;
}

id initWithStringAttributes(Concrete* self, SEL, KSString* string, KSDictionary* attributes) {
  self = self->initWithString(string);
  if (!self || !attributes) return self;
  ks::FreeReceiverOnRaise free(self);
  KSMutableRLEArray* runs = KSMutableRLEArray::class_()->allocWithZone(KSZoneFromPointer(self))->init();
  self->attributes = runs;
  KSDictionary* d = ks::newAttributeDictionary(attributes);
  ks::Undo release([d] { KSRelease(d); });
  runs->insertObject_range(d, KSMakeRange(0, self->string_->length()));
  free.dismiss();
  return self;
}

id initWithAttributedString(Concrete* self, SEL, KSAttributedString* other) {
  self = self->initWithString(other->string());
  if (!self) return self;
  ks::FreeReceiverOnRaise free(self);
  KSZone* zone = KSZoneFromPointer(self);
  if (KSRLEArray* runs = sharedRuns(other))
    self->attributes = runs->copyWithZone(zone);
  else
    self->attributes = copyRuns(other, zone);
  free.dismiss();
  return self;
}

id string(Concrete* self, SEL) { return self->string_; }
uint32_t length(Concrete* self, SEL) { return self->string_->length(); }
id runArrayHoldingAttributes(Concrete* self, SEL) { return self->attributes; }

id attributesAtIndexEffectiveRange(Concrete* self, SEL, uint32_t index, KSRange* range) {
  if (self->attributes) return self->attributes->objectAtIndex_effectiveRange(index, range);
  if (range) *range = KSMakeRange(0, self->string_->length());
  return ks::emptyAttributeDictionary();
}

id attributeAtIndexEffectiveRange(Concrete* self, SEL, id key, uint32_t index, KSRange* range) {
  if (self->attributes)
    return ks::as<KSDictionary>(self->attributes->objectAtIndex_effectiveRange(index, range))->objectForKey(key);
  if (range) *range = KSMakeRange(0, self->string_->length());
  return nil;
}

void dealloc(Concrete* self, SEL) {
  KSRelease(self->string_);
  KSRelease(self->attributes);
  ks::sendSuper<void>(&Concrete::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

namespace ks {
KSMutableRLEArray* copyAttributeRuns(KSAttributedString* source, KSZone* zone) { return copyRuns(source, zone); }
KSRLEArray* sharedAttributeRuns(KSAttributedString* source) { return sharedRuns(source); }
}  // namespace ks

KS_CLASS_DEFINITION(KSConcreteAttributedString, KSAttributedString);
KS_REGISTER_CLASS(KSConcreteAttributedString,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithString>("initWithString:"),
                      ks::method<initWithStringAttributes>("initWithString:attributes:"),
                      ks::method<initWithAttributedString>("initWithAttributedString:"),
                      ks::method<string>("string"),
                      ks::method<length>("length"),
                      ks::method<runArrayHoldingAttributes>("_runArrayHoldingAttributes"),
                      ks::method<attributesAtIndexEffectiveRange>("attributesAtIndex:effectiveRange:"),
                      ks::method<attributeAtIndexEffectiveRange>("attribute:atIndex:effectiveRange:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {},
                  {ks::ivar<&KSConcreteAttributedString::string_>("string"),
                   ks::ivar<&KSConcreteAttributedString::attributes>("attributes")});
