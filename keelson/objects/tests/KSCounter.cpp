// The methods of KSCounter (docs/runtime.md shows this file as it stands).
// _count only grows, from the start given to initWithStart:, until reset.
#include "KSCounter.h"

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

KSCounter* initWithStart(KSCounter* self, SEL, uint32_t start) {
  // The class passed is the one whose method this is: the search starts
  // at its superclass.
  self = ks::sendSuper<KSCounter*>(&KSCounter::_obrt_class, self, ks::sel<"init">());
  if (self) self->_count = start;
  return self;
}

KSCounter* counterWithStart(Class self, SEL, uint32_t start) {
  return ks::asClass<KSCounter>(self)->alloc()->initWithStart(start)->autorelease();
}

uint32_t count(KSCounter* self, SEL) { return self->_count; }
void increment(KSCounter* self, SEL) { self->_count++; }

KSString* description(KSCounter* self, SEL) {
  return KSString::class_()->stringWithFormat(ks::str<"<%s: %u>">(), class_getName(self->isa), self->_count);
}

void reset(KSCounter* self, SEL) { self->_count = 0; }

}  // namespace

KS_CLASS_DEFINITION(KSCounter, KSObject);
KS_REGISTER_CLASS(KSCounter,
                  {ks::method<initWithStart>("initWithStart:"), ks::method<count>("count"),
                   ks::method<increment>("increment"), ks::method<description>("description")},
                  {ks::method<counterWithStart>("counterWithStart:")},
                  {ks::ivar<&KSCounter::_count>("_count")});
KS_REGISTER_CATEGORY(KSCounter, Extras, {ks::method<reset>("reset")});
