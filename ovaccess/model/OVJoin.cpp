// The join: two retained attributes that never change after init. Equal
// joins have equal attributes on both sides, and hash alike, so joins can be
// found in sets and arrays by equality.
#include "ovaccess/model/OVJoin.h"

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"

namespace {

using ks::sel;

void initialize(Class self, SEL) {
  if (self == OVJoin::class_()) class_setVersion(self, 1);
}

OVJoin* initWithAttributes(OVJoin* self, SEL, OVAttribute* source, OVAttribute* destination) {
  self = ks::sendSuper<OVJoin*>(&OVJoin::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_sourceAttribute = source ? source->retain() : nullptr;
  self->_destinationAttribute = destination ? destination->retain() : nullptr;
  return self;
}

void dealloc(OVJoin* self, SEL) {
  if (self->_sourceAttribute) self->_sourceAttribute->release();
  if (self->_destinationAttribute) self->_destinationAttribute->release();
  ks::sendSuper<void>(&OVJoin::_obrt_class, self, sel<"dealloc">());
}

OVAttribute* sourceAttribute(OVJoin* self, SEL) { return self->_sourceAttribute; }
OVAttribute* destinationAttribute(OVJoin* self, SEL) { return self->_destinationAttribute; }

bool sameAttribute(OVAttribute* a, OVAttribute* b) { return a == b || (a && a->isEqual(b)); }

BOOL isEqual(OVJoin* self, SEL, id other) {
  if (other == self) return YES;
  if (!other || !ks::rootFace(other)->isKindOfClass(self->isa)) return NO;
  OVJoin* join = ks::as<OVJoin>(other);
  return sameAttribute(self->_sourceAttribute, join->_sourceAttribute) &&
         sameAttribute(self->_destinationAttribute, join->_destinationAttribute);
}

uint32_t hash(OVJoin* self, SEL) {
  uint32_t h = self->_sourceAttribute ? self->_sourceAttribute->hash() : 0;
  return h * 31 + (self->_destinationAttribute ? self->_destinationAttribute->hash() : 0);
}

id copyWithZone(OVJoin* self, SEL, KSZone*) { return self->retain(); }

bool sameName(OVAttribute* a, OVAttribute* b) {
  KSString* left = a ? a->name() : nullptr;
  KSString* right = b ? b->name() : nullptr;
  return left && right && left->isEqualToString(right);
}

BOOL isReciprocalToJoin(OVJoin* self, SEL, OVJoin* other) {
  if (!other) return NO;
  return sameName(self->_sourceAttribute, other->destinationAttribute()) &&
         sameName(self->_destinationAttribute, other->sourceAttribute());
}

KSString* description(OVJoin* self, SEL) {
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionaryWithCapacity(2);
  if (self->_sourceAttribute) d->setObject_forKey(self->_sourceAttribute, ks::str<"sourceAttribute">());
  if (self->_destinationAttribute) d->setObject_forKey(self->_destinationAttribute, ks::str<"destinationAttribute">());
  return d->description();
}

}  // namespace

KS_CLASS_DEFINITION(OVJoin, KSObject);
KS_REGISTER_CLASS(OVJoin,
                  {
                      ks::method<initWithAttributes>("initWithSourceAttribute:destinationAttribute:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<sourceAttribute>("sourceAttribute"),
                      ks::method<destinationAttribute>("destinationAttribute"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<hash>("hash"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<isReciprocalToJoin>("isReciprocalToJoin:"),
                      ks::method<description>("description"),
                  },
                  {ks::method<initialize>("initialize")});
