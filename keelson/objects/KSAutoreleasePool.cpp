// KSAutoreleasePool and _KSAutoreleasedMallocMemory. A pool object's _token
// is the index of the level it opened, and that level's record points back
// at it until the level is popped; the pop, not the pool's dealloc, retires
// the object. The thread's record names the malloc-memory holder that
// serves small requests, without retaining it; the holder clears that name
// when it goes.
#include "keelson/objects/KSAutoreleasePool.h"

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSPerThread.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"

namespace {

using ks::sel;

constexpr uint32_t holderCapacity = 500;

KSAPData* existingData() { return ks::currentThreadRecord()->autoreleasePool; }

// ---- KSAutoreleasePool, class side.

id poolAllocWithZone(Class self, SEL, KSZone* zone) {
  if (self != KSAutoreleasePool::class_()) return KSAllocateObject(self, 0, zone);
  KSAPData* data = ks::autoreleaseData();
  for (id& slot : data->sparePools) {
    if (slot) {
      id pool = slot;
      slot = nil;
      ks::recordAllocationEvent(ks::objectAllocated, ks::pointerBits(pool));
      return pool;
    }
  }
  return KSAllocateObject(self, 0, nullptr);
}

void classAddObject(Class, SEL, id object) { KSAutoreleaseObject(object); }
void releaseAllPools(Class, SEL) { ks::releaseAllAutoreleasePools(); }
void showPools(Class, SEL) { KSPrintAutoreleasePools(); }
uint32_t autoreleasedObjectCount(Class, SEL) { return KSAutoreleasePoolCount(); }
uint32_t topAutoreleasePoolCount(Class, SEL) { return KSTopAutoreleasePoolCount(); }

BOOL autoreleasePoolExists(Class, SEL) {
  KSAPData* data = existingData();
  return data && data->levelCount > 0 ? YES : NO;
}

void enableRelease(Class, SEL, BOOL enable) { ks::autoreleaseData()->releaseEnabled = enable; }
void enableFreedObjectCheck(Class, SEL, BOOL enable) { ks::autoreleaseData()->freedObjectCheckEnabled = enable; }

uint32_t poolCountHighWaterMark(Class, SEL) {
  KSAPData* data = existingData();
  return data ? data->highWaterMark : 0;
}
void setPoolCountHighWaterMark(Class, SEL, uint32_t count) { ks::autoreleaseData()->highWaterMark = count; }

uint32_t poolCountHighWaterResolution(Class, SEL) {
  KSAPData* data = existingData();
  return data ? data->highWaterResolution : 0;
}
void setPoolCountHighWaterResolution(Class, SEL, uint32_t count) {
  ks::autoreleaseData()->highWaterResolution = count;
}

uint32_t totalAutoreleasedObjects(Class, SEL) { return ks::totalAutoreleasedObjects(); }
void resetTotalAutoreleasedObjects(Class, SEL) { ks::resetTotalAutoreleasedObjects(); }

// ---- KSAutoreleasePool, instance side.

id poolInit(KSAutoreleasePool* self, SEL) { return self->initWithCapacity(0); }

id poolInitWithCapacity(KSAutoreleasePool* self, SEL, uint32_t capacity) {
  self->_token = KSPushAutoreleasePool(capacity);
  KSAPData* data = existingData();
  data->levels[self->_token].pool = self;
  data->innermostIsSubclass = self->isa != KSAutoreleasePool::class_() ? YES : NO;
  return self;
}

void poolRelease(KSAutoreleasePool* self, SEL) { KSPopAutoreleasePool(self->_token); }

id poolRetain(KSAutoreleasePool* self, SEL cmd) {
  ks::raise(KSInvalidArgumentException, "%@: Cannot retain an autorelease pool", _KSMethodExceptionProem(self, cmd));
}

id poolAutorelease(KSAutoreleasePool* self, SEL cmd) {
  ks::raise(KSInvalidArgumentException, "%@: Cannot autorelease an autorelease pool",
            _KSMethodExceptionProem(self, cmd));
}

uint32_t poolRetainCount(KSAutoreleasePool*, SEL) { return 1; }

void poolDealloc(KSAutoreleasePool* self, SEL cmd) {
  ks::log("%@: WARNING: Do not call this method directly.\n", _KSMethodExceptionProem(self, cmd));
}

// The inherited addObject: queues in the receiver's own level. (Sent by
// KSAutoreleaseObject to a subclass's pool that does not override it, it
// must not hand the object back, which would never end.)
void poolAddObject(KSAutoreleasePool* self, SEL, id object) {
  ks::addObjectToPoolLevel(ks::autoreleaseData(), self->_token, object);
}

// ---- _KSAutoreleasedMallocMemory.

using Holder = _KSAutoreleasedMallocMemory;

Holder* newHolder(Class cls, uint32_t capacity) {
  return KSAutorelease(ks::asClass<Holder>(cls)->alloc()->initWithCapacity(capacity));
}

void* classMallocMemory(Class self, SEL, uint32_t size) {
  if (size > holderCapacity) return newHolder(self, size)->mallocMemoryWithCapacity(size);
  KSThreadRecord* thread = ks::currentThreadRecord();
  auto* current = ks::as<Holder>(thread->autoreleaseMallocHolder);
  uint32_t remaining = current ? current->remainingCapacity() : 0;
  if (size <= remaining) return current->mallocMemoryWithCapacity(size);
  if (holderCapacity - size > remaining) {
    Holder* holder = newHolder(self, holderCapacity);
    thread->autoreleaseMallocHolder = holder;
    return holder->mallocMemoryWithCapacity(size);
  }
  return newHolder(self, size)->mallocMemoryWithCapacity(size);
}

id holderInitWithCapacity(Holder* self, SEL, uint32_t capacity) {
  self->mutableBytes = static_cast<char*>(KSZoneMalloc(nullptr, capacity));
  self->length = 0;
  return self;
}

uint32_t remainingCapacity(Holder* self, SEL) { return holderCapacity - self->length; }

void* holderMallocMemory(Holder* self, SEL, uint32_t size) {
  void* memory = self->mutableBytes + self->length;
  self->length += size;
  return memory;
}

void holderDealloc(Holder* self, SEL) {
  KSThreadRecord* thread = ks::currentThreadRecord();
  if (thread->autoreleaseMallocHolder == self) thread->autoreleaseMallocHolder = nil;
  KSZoneFree(nullptr, self->mutableBytes);
  ks::sendSuper<void>(&Holder::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(KSAutoreleasePool, KSObject);
KS_REGISTER_CLASS(KSAutoreleasePool,
                  {
                      ks::method<poolInit>("init"),
                      ks::method<poolInitWithCapacity>("initWithCapacity:"),
                      ks::method<poolRelease>("release"),
                      ks::method<poolRetain>("retain"),
                      ks::method<poolAutorelease>("autorelease"),
                      ks::method<poolRetainCount>("retainCount"),
                      ks::method<poolDealloc>("dealloc"),
                      ks::method<poolAddObject>("addObject:"),
                  },
                  {
                      ks::method<poolAllocWithZone>("allocWithZone:"),
                      ks::method<classAddObject>("addObject:"),
                      ks::method<releaseAllPools>("releaseAllPools"),
                      ks::method<showPools>("showPools"),
                      ks::method<autoreleasedObjectCount>("autoreleasedObjectCount"),
                      ks::method<topAutoreleasePoolCount>("topAutoreleasePoolCount"),
                      ks::method<autoreleasePoolExists>("autoreleasePoolExists"),
                      ks::method<enableRelease>("enableRelease:"),
                      ks::method<enableFreedObjectCheck>("enableFreedObjectCheck:"),
                      ks::method<poolCountHighWaterMark>("poolCountHighWaterMark"),
                      ks::method<setPoolCountHighWaterMark>("setPoolCountHighWaterMark:"),
                      ks::method<poolCountHighWaterResolution>("poolCountHighWaterResolution"),
                      ks::method<setPoolCountHighWaterResolution>("setPoolCountHighWaterResolution:"),
                      ks::method<totalAutoreleasedObjects>("totalAutoreleasedObjects"),
                      ks::method<resetTotalAutoreleasedObjects>("resetTotalAutoreleasedObjects"),
                  },
                  {
                      ks::ivar<&KSAutoreleasePool::_token>("_token"),
                      ks::ivar<&KSAutoreleasePool::_reserved3>("_reserved3"),
                      ks::ivar<&KSAutoreleasePool::_reserved2>("_reserved2"),
                      ks::ivar<&KSAutoreleasePool::_reserved>("_reserved"),
                  });

KS_CLASS_DEFINITION(_KSAutoreleasedMallocMemory, KSObject);
KS_REGISTER_CLASS(_KSAutoreleasedMallocMemory,
                  {
                      ks::method<holderInitWithCapacity>("initWithCapacity:"),
                      ks::method<remainingCapacity>("remainingCapacity"),
                      ks::method<holderMallocMemory>("mallocMemoryWithCapacity:"),
                      ks::method<holderDealloc>("dealloc"),
                  },
                  {ks::method<classMallocMemory>("mallocMemoryWithCapacity:")},
                  {
                      ks::ivar<&Holder::mutableBytes>("mutableBytes"),
                      ks::ivar<&Holder::length>("length"),
                  });
