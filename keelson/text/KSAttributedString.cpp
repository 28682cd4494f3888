// The abstract attributed string: every operation built on the two
// primitives string and attributesAtIndex:effectiveRange:, so that it holds
// for any subclass. Also the choice of the attribute dictionary class,
// fixed on first use.
#include "keelson/text/KSAttributedString.h"

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConcreteAttributedString.h"
#include "keelson/text/KSConstantString.h"

namespace {

using ks::sel;

Class attributeDictionaryClass = nullptr;

uint32_t endOf(KSRange r) { return r.location + r.length; }

// ---- Class side.

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == KSAttributedString::class_()) return KSAllocateObject(KSConcreteAttributedString::class_(), 0, zone);
  if (self == KSMutableAttributedString::class_())
    return KSAllocateObject(KSConcreteMutableAttributedString::class_(), 0, zone);
  return KSAllocateObject(self, 0, zone);
}

void setAttributedDictionaryClass(Class, SEL, Class cls) { attributeDictionaryClass = cls; }

// ---- Primitives.

id string(KSAttributedString* self, SEL _cmd) {
  KSRequestConcreteImplementation(self, _cmd, KSAttributedString::class_());
}
id attributesAtIndexEffectiveRange(KSAttributedString* self, SEL _cmd, uint32_t, KSRange*) {
  KSRequestConcreteImplementation(self, _cmd, KSAttributedString::class_());
}

// ---- Built on them.

uint32_t length(KSAttributedString* self, SEL) { return self->string()->length(); }
uint32_t hash(KSAttributedString* self, SEL) { return self->string()->hash(); }

id attributeAtIndexEffectiveRange(KSAttributedString* self, SEL, id key, uint32_t index, KSRange* range) {
  return self->attributesAtIndex_effectiveRange(index, range)->objectForKey(key);
}

// Widens the run around index, within limit, while same(neighbour's dictionary) holds.
template <class Same>
KSRange longestRange(KSAttributedString* self, KSRange first, KSRange limit, Same same) {
  uint32_t end = endOf(first), start = first.location, limitEnd = endOf(limit);
  KSRange r;
  while (end < limitEnd) {
    if (!same(self->attributesAtIndex_effectiveRange(end, &r))) break;
    end = endOf(r);
  }
  while (start > limit.location) {
    if (!same(self->attributesAtIndex_effectiveRange(start - 1, &r))) break;
    start = r.location;
  }
  return KSIntersectionRange(limit, KSMakeRange(start, end - start));
}

id attributesAtIndexLongestEffectiveRange(KSAttributedString* self, SEL, uint32_t index, KSRange* range,
                                          KSRange limit) {
  KSRange first;
  KSDictionary* d = self->attributesAtIndex_effectiveRange(index, &first);
  if (!range) return d;
  *range = longestRange(self, first, limit, [d](KSDictionary* e) { return e == d || e->isEqualToDictionary(d); });
  return d;
}

id attributeAtIndexLongestEffectiveRange(KSAttributedString* self, SEL, id key, uint32_t index, KSRange* range,
                                         KSRange limit) {
  KSRange first;
  id v = self->attributesAtIndex_effectiveRange(index, &first)->objectForKey(key);
  if (!range) return v;
  *range = longestRange(self, first, limit, [v, key](KSDictionary* e) {
    id w = e->objectForKey(key);
    return w == v || (v && w && ks::rootFace(v)->isEqual(w));
  });
  return v;
}

id attributedSubstringFromRange(KSAttributedString* self, SEL _cmd, KSRange range) {
  uint32_t length = self->length();
  if (range.location > length || range.length > length - range.location)
    ks::raise(KSRangeException, "%s %s: Out of bounds", self->isa->name, sel_getName(_cmd));
  if (range.length == length) return self->copyWithZone(nullptr)->autorelease();
  auto* sub = KSConcreteMutableAttributedString::class_()->alloc()->initWithString(
      self->string()->substringWithRange(range));
  sub->autorelease();
  ks::forEachRun(self, range, [sub, range](KSDictionary* d, KSRange run) {
    sub->addAttributes_range(d, KSMakeRange(run.location - range.location, run.length));
  });
  return sub;
}

id attributedStringByWeaklyAddingAttributes(KSAttributedString* self, SEL, KSDictionary* attributes) {
  KSMutableAttributedString* m = self->mutableCopyWithZone(nullptr);
  ks::Undo release([m] { m->release(); });
  m->addAttributesWeakly_range(attributes, KSMakeRange(0, m->length()));
  return m->copyWithZone(nullptr)->autorelease();
}

BOOL isEqualToAttributedString(KSAttributedString* self, SEL, KSAttributedString* other) {
  if (!other || !self->string()->isEqualToString(other->string())) return NO;
  uint32_t length = self->length(), mine = 0, theirs = 0;
  KSDictionary *a = nullptr, *b = nullptr;
  for (uint32_t p = 0; p < length;) {
    KSRange r;
    if (p >= mine) {
      a = self->attributesAtIndex_effectiveRange(p, &r);
      mine = endOf(r);
    }
    if (p >= theirs) {
      b = other->attributesAtIndex_effectiveRange(p, &r);
      theirs = endOf(r);
    }
    if (a != b && !a->isEqualToDictionary(b)) return NO;
    p = mine < theirs ? mine : theirs;
  }
  return YES;
}

BOOL isEqual(KSAttributedString* self, SEL, id other) {
  if (!other || !ks::rootFace(other)->isKindOfClass(KSAttributedString::class_())) return NO;
  return self->isEqualToAttributedString(ks::as<KSAttributedString>(other));
}

id copyWithZone(KSAttributedString* self, SEL, KSZone* zone) {
  return KSConcreteAttributedString::class_()->allocWithZone(zone)->initWithAttributedString(self);
}

id mutableCopyWithZone(KSAttributedString* self, SEL, KSZone* zone) {
  return KSConcreteMutableAttributedString::class_()->allocWithZone(zone)->initWithAttributedString(self);
}

// Each run's characters and then its dictionary's description, with nothing between.
KSString* description(KSAttributedString* self, SEL) {
  KSString* text = self->string();
  uint32_t length = text->length();
  KSMutableString* out = KSMutableString::class_()->stringWithCapacity(2 * length);
  ks::forEachRun(self, KSMakeRange(0, length), [&](KSDictionary* d, KSRange run) {
    out->appendString(text->substringWithRange(run));
    out->appendString(d->description());
  });
  return out;
}

Class classForCoder(KSAttributedString*, SEL) { return KSAttributedString::class_(); }
id replacementObjectForPortCoder(KSAttributedString* self, SEL, id) { return self; }

}  // namespace

extern "C" Class _KSAttributeDictionaryClass(void) {
  if (!attributeDictionaryClass) {
    Class named = obrt_lookUpClass("KSAttributeDictionary");
    attributeDictionaryClass = named ? named : obrt_lookUpClass("KSSimpleAttributeDictionary");
  }
  return attributeDictionaryClass;
}

namespace ks {
KSDictionary* newAttributeDictionary(KSDictionary* dictionary) {
  return send<KSDictionary*>(_KSAttributeDictionaryClass(), sel<"newWithDictionary:">(), dictionary);
}
KSDictionary* emptyAttributeDictionary() {
  return send<KSDictionary*>(_KSAttributeDictionaryClass(), sel<"emptyAttributeDictionary">());
}
}  // namespace ks

KS_CLASS_DEFINITION(KSAttributedString, KSObject);
KS_REGISTER_CLASS(KSAttributedString,
                  {
                      ks::method<string>("string"),
                      ks::method<attributesAtIndexEffectiveRange>("attributesAtIndex:effectiveRange:"),
                      ks::method<length>("length"),
                      ks::method<hash>("hash"),
                      ks::method<attributeAtIndexEffectiveRange>("attribute:atIndex:effectiveRange:"),
                      ks::method<attributesAtIndexLongestEffectiveRange>(
                          "attributesAtIndex:longestEffectiveRange:inRange:"),
                      ks::method<attributeAtIndexLongestEffectiveRange>(
                          "attribute:atIndex:longestEffectiveRange:inRange:"),
                      ks::method<attributedSubstringFromRange>("attributedSubstringFromRange:"),
                      ks::method<attributedStringByWeaklyAddingAttributes>(
                          "attributedStringByWeaklyAddingAttributes:"),
                      ks::method<isEqualToAttributedString>("isEqualToAttributedString:"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<mutableCopyWithZone>("mutableCopyWithZone:"),
                      ks::method<description>("description"),
                      ks::method<classForCoder>("classForCoder"),
                      ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<setAttributedDictionaryClass>("_setAttributedDictionaryClass:"),
                  });
