// KSConcreteDate, the ordinary immutable date, and KSDistantDate, the two
// sentinels of the far past and future. A concrete date's interval is fixed
// by its initializer and its extra references are counted inline under
// __KSDateRetainLock; a distant date ignores retain and release.
#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSTime.h"

namespace {

using ks::sel;

// ---- KSConcreteDate.

double concreteInterval(KSConcreteDate* self, SEL) { return self->_timeSinceInternalReference; }

id concreteInitWithInterval(KSConcreteDate* self, SEL, double t) {
  self->_timeSinceInternalReference = t;
  return self;
}

id concreteInit(KSConcreteDate* self, SEL) { return self->initWithTimeIntervalSinceReferenceDate(_KSCurrentTime()); }

id concreteCopyWithZone(KSConcreteDate* self, SEL, KSZone*) { return self->retain(); }

id concreteRetain(KSConcreteDate* self, SEL) {
  ks::date::retainCounted(&self->_refCount);
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
  return self;
}

void concreteRelease(KSConcreteDate* self, SEL) {
  ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
  if (ks::date::releaseCounted(&self->_refCount)) self->dealloc();
}

uint32_t concreteRetainCount(KSConcreteDate* self, SEL) { return ks::date::retainCountOf(&self->_refCount); }

// ---- KSDistantDate.

double distantInterval(KSDistantDate* self, SEL) { return self->_timeInterval; }

id distantInitWithInterval(KSDistantDate* self, SEL, double t) {
  self->_timeInterval = t;
  return self;
}

id distantInit(KSDistantDate* self, SEL cmd) {
  ks::raise(KSInternalInconsistencyException, "%@: shouldn't be called", _KSMethodExceptionProem(self, cmd));
}

id distantSelf(KSDistantDate* self, SEL) { return self; }
id distantSelfWithZone(KSDistantDate* self, SEL, KSZone*) { return self; }
id distantAddTimeInterval(KSDistantDate* self, SEL, double) { return self; }
void distantRelease(KSDistantDate*, SEL) {}
uint32_t distantRetainCount(KSDistantDate*, SEL) { return 0xFFFFFFFFu; }

int distantCompare(KSDistantDate* self, SEL, KSDate* other) {
  if (other == self) return 0;
  return self->_timeInterval < 0 ? -1 : 1;
}

BOOL distantIsEqualToDate(KSDistantDate* self, SEL, KSDate* other) { return other == self; }

id distantEarlierDate(KSDistantDate* self, SEL, KSDate* other) {
  if (self->_timeInterval < 0) return self;
  return KSAutorelease(other->copyWithZone(nullptr));
}

id distantLaterDate(KSDistantDate* self, SEL, KSDate* other) {
  if (self->_timeInterval > 0) return self;
  return KSAutorelease(other->copyWithZone(nullptr));
}

// A distant date stands for "never" or "always": distances to it are its
// own interval whatever the other date.
double distantSince(KSDistantDate* self, SEL, KSDate*) { return self->_timeInterval; }
double distantSinceNow(KSDistantDate* self, SEL) { return self->_timeInterval; }

}  // namespace

KS_CLASS_DEFINITION(KSConcreteDate, KSDate);
KS_REGISTER_CLASS(KSConcreteDate,
                  {
                      ks::method<concreteInterval>("timeIntervalSinceReferenceDate"),
                      ks::method<concreteInitWithInterval>("initWithTimeIntervalSinceReferenceDate:"),
                      ks::method<concreteInit>("init"),
                      ks::method<concreteCopyWithZone>("copyWithZone:"),
                      ks::method<concreteRetain>("retain"),
                      ks::method<concreteRelease>("release"),
                      ks::method<concreteRetainCount>("retainCount"),
                  },
                  {},
                  {
                      ks::ivar<&KSConcreteDate::_refCount>("_refCount"),
                      ks::ivar<&KSConcreteDate::_timeSinceInternalReference>("_timeSinceInternalReference"),
                  });

KS_CLASS_DEFINITION(KSDistantDate, KSDate);
KS_REGISTER_CLASS(KSDistantDate,
                  {
                      ks::method<distantInterval>("timeIntervalSinceReferenceDate"),
                      ks::method<distantInitWithInterval>("initWithTimeIntervalSinceReferenceDate:"),
                      ks::method<distantInit>("init"),
                      ks::method<distantSelf>("retain"),
                      ks::method<distantSelf>("autorelease"),
                      ks::method<distantSelfWithZone>("copyWithZone:"),
                      ks::method<distantAddTimeInterval>("addTimeInterval:"),
                      ks::method<distantRelease>("release"),
                      ks::method<distantRetainCount>("retainCount"),
                      ks::method<distantCompare>("compare:"),
                      ks::method<distantIsEqualToDate>("isEqualToDate:"),
                      ks::method<distantEarlierDate>("earlierDate:"),
                      ks::method<distantLaterDate>("laterDate:"),
                      ks::method<distantSince>("timeIntervalSinceDate:"),
                      ks::method<distantSinceNow>("timeIntervalSinceNow"),
                      ks::method<distantSinceNow>("timeIntervalSince1970"),
                  },
                  {},
                  {
                      ks::ivar<&KSDistantDate::_timeInterval>("_timeInterval"),
                  });
