// KSNotificationCenter: the default centers, the lock made at the switch
// to threads, registration, removal by compaction and the questions asked
// of the registrations. The registry holds _registry_count live records in
// its first slots, in registration order save where a removal moved a later
// record into a hole (each record keeps its order number, which posts
// follow); every live record has exactly one table slot.
#include "keelson/os/KSNotificationCenter.h"

#include <atomic>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSCondition.h"
#include "keelson/os/KSNotificationCenterPrivate.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"

namespace ks::notify {

bool answers(id object, SEL sel) { return obrt_msgLookup(object, sel) != _obrt_msgForward; }

CenterLock::CenterLock(KSNotificationCenter* center) : HeldLock(center->_lock) {}

}  // namespace ks::notify

namespace {

using ks::sel;
using namespace ks::notify;

// ---- The default centers, guarded by _KSNotificationCenterLock once it exists.

std::atomic<KSNotificationCenter*> defaultCenterOfProcess{nullptr};
KSMapTable* subclassCenters = nullptr;  // subclass -> its default center, retained
// Set on the thread making the default center, whose init registers nothing.
thread_local bool makingDefaultCenter = false;

// Guards the default centers.
struct GlobalLock : ks::HeldLock {
  GlobalLock() : HeldLock(_KSNotificationCenterLock) {}
};

void observeThreadSwitches(KSNotificationCenter* defaultCenter, KSNotificationCenter* center) {
  defaultCenter->addObserver_selector_name_object(center, sel<"_taskNowMultiThreaded">(),
                                                  KSWillBecomeMultiThreadedNotification, nil);
  defaultCenter->addObserver_selector_name_object(center, sel<"_taskNowSingleThreaded">(),
                                                  KSDidBecomeSingleThreadedNotification, nil);
}

// The default center of the process, made on first use.
KSNotificationCenter* processDefaultCenter() {
  if (KSNotificationCenter* made = defaultCenterOfProcess.load(std::memory_order_acquire)) return made;
  GlobalLock lock;
  KSNotificationCenter* center = defaultCenterOfProcess.load(std::memory_order_relaxed);
  if (center) return center;
  makingDefaultCenter = true;
  center = KSNotificationCenter::class_()->allocWithZone(nullptr)->init();
  makingDefaultCenter = false;
  observeThreadSwitches(center, center);
  defaultCenterOfProcess.store(center, std::memory_order_release);
  return center;
}

id defaultCenter(Class self, SEL) {
  KSNotificationCenter* base = processDefaultCenter();
  if (self == KSNotificationCenter::class_()) return base;
  GlobalLock lock;
  if (!subclassCenters) subclassCenters = KSCreateMapTable(KSNonOwnedPointerMapKeyCallBacks, KSObjectMapValueCallBacks, 2);
  if (id center = static_cast<id>(KSMapGet(subclassCenters, self))) return center;
  id center = ks::asClass<KSNotificationCenter>(self)->allocWithZone(nullptr)->init();
  if (!center) return nil;
  KSMapInsert(subclassCenters, self, center);
  KSRelease(center);
  return center;
}

void setSerializeRemoves(Class, SEL, BOOL on) { serializeRemoves.store(on != NO, std::memory_order_relaxed); }

// ---- Life cycle.

// A center made before the default center still hears of the switch to
// threads: the default center is made first, so the new one always
// registers for it and never runs unlocked among threads.
id init(KSNotificationCenter* self, SEL _cmd) {
  self = ks::sendSuper<KSNotificationCenter*>(&KSNotificationCenter::_obrt_class, self, _cmd);
  if (!self) return nil;
  if (ks::isMultiThreaded()) self->_taskNowMultiThreaded();
  if (makingDefaultCenter) return self;  // registered with itself by its maker
  observeThreadSwitches(processDefaultCenter(), self);
  return self;
}

void dealloc(KSNotificationCenter* self, SEL _cmd) {
  KSNotificationCenter* base = defaultCenterOfProcess.load(std::memory_order_acquire);
  if (self == base) return;  // lives as long as the process
  base->removeObserver_name_object(self, KSWillBecomeMultiThreadedNotification, nil);
  base->removeObserver_name_object(self, KSDidBecomeSingleThreadedNotification, nil);
  freeTables(self);
  KSRelease(self->_lock);
  self->_lock = nullptr;
  ks::sendSuper<void>(&KSNotificationCenter::_obrt_class, self, _cmd);
}

void taskNowMultiThreaded(KSNotificationCenter* self, SEL) {
  if (!self->_lock) self->_lock = KSCondition::class_()->alloc()->init();
}

void taskNowSingleThreaded(KSNotificationCenter* self, SEL) {
  KSRelease(self->_lock);
  self->_lock = nullptr;
}

// ---- Registration.

IMP methodFor(id observer, SEL selector) { return _KSIMPForObjectAndSelector(observer, selector); }

void addObserver(KSNotificationCenter* self, SEL, id observer, SEL selector, KSString* name, id object) {
  self->addObserver_selector_name_object_flags(observer, selector, name, object, 0);
}

void addObserverFlags(KSNotificationCenter* self, SEL, id observer, SEL selector, KSString* name, id object,
                      uint32_t flags) {
  if (!observer) return;
  CenterLock lock(self);
  SEL changed = sel<"changedSuspensionBehavior:name:object:">();
  if (answers(self, changed)) {
    uint32_t old = self->suspensionBehaviorName_object_literally(name, object, YES);
    uint32_t now = old > (flags & 7) ? old : flags & 7;
    if (now != old) ks::send<void>(self, changed, now, name, object);
  }
  if (self->_registry_count == self->_registry_size) {
    // Doubling: growing by a fixed step copied the registry once per step.
    self->_registry_size = self->_registry_size < 64 ? 64 : 2 * self->_registry_size;
    self->_registry = static_cast<KSNotificationRegistration*>(
        KSZoneRealloc(nullptr, self->_registry, self->_registry_size * sizeof(KSNotificationRegistration)));
  }
  KSString* copy = name->copyWithZone(nullptr);
  uint32_t index = self->_registry_count;
  uint32_t order = self->_next_order++;
  self->_registry[index] = {copy, copy ? copy->hash() : 0, order, object, observer, selector,
                            methodFor(observer, selector), flags};
  setRegistrationCount(self, index + 1);
  // Rebuild when deleted markers pile up or the main area passes a third full.
  if (self->_deleted_count > 25 || self->_hashtable_count < 3 * (self->_registry_count + self->_deleted_count))
    redoTables(self);
  else
    addToTables(self, index);
}

// ---- Removal.

bool isRemoved(const KSNotificationRegistration& r, id observer, KSString* name, id object) {
  if (r.observer != observer) return false;
  if (object && r.object != object) return false;
  return !name || r.name == name || r.name->isEqualToString(name);
}

// Drops the record at index: its slot marked deleted, its name released.
void drop(KSNotificationCenter* self, uint32_t index) {
  replaceInTables(self, index, kEmptySlot);
  KSRelease(self->_registry[index].name);
}

void removeObserverNameObject(KSNotificationCenter* self, SEL, id observer, KSString* name, id object) {
  if (!observer || registrationCount(self) == 0) return;
  CenterLock lock(self);
  SEL changed = sel<"changedSuspensionBehavior:name:object:">();
  bool hooks = answers(self, changed);
  if (serializeRemoves.load(std::memory_order_relaxed)) waitWhilePosting(self, observer);
  // Each removal, for the distributed center, may lower the highest behaviour.
  auto removing = [&](auto&& removal) {
    uint32_t before = hooks ? self->suspensionBehaviorName_object_literally(name, object, YES) : 0;
    removal();
    setRegistrationCount(self, self->_registry_count - 1);
    if (!hooks) return;
    uint32_t after = self->suspensionBehaviorName_object_literally(name, object, YES);
    if (after != before) ks::send<void>(self, changed, after, name, object);
  };
  // Compaction: kept records from the end fill the holes from the start.
  KSNotificationRegistration* registry = self->_registry;
  int64_t low = 0, high = int64_t(self->_registry_count) - 1;
  for (;;) {
    while (low <= high && !isRemoved(registry[low], observer, name, object)) low++;
    if (low > high) break;
    while (high >= low && isRemoved(registry[high], observer, name, object)) {
      removing([&] { drop(self, uint32_t(high)); });
      high--;
    }
    if (high > low) {
      removing([&] {
        drop(self, uint32_t(low));
        replaceInTables(self, uint32_t(high), int32_t(low));
        registry[low] = registry[high];
      });
      low++;
      high--;
    }
  }
}

void removeObserver(KSNotificationCenter* self, SEL, id observer) {
  self->removeObserver_name_object(observer, nullptr, nil);
}

// ---- Questions about the registrations.

void applyCallBack(KSNotificationCenter* self, SEL, KSNotificationCallBack callBack, void* context, KSString* name,
                   id object, BOOL literally) {
  if (self->_registry_count == 0) return;
  Query query{name, name ? name->hash() : 0, object, literally != NO};
  forEachMatch(self, query, [&](KSNotificationRegistration& r) { callBack(&r, context); });
}

void countObserversCallBack(KSNotificationRegistration*, void* context) { ++*static_cast<uint32_t*>(context); }

void suspensionBehaviorCallBack(KSNotificationRegistration* r, void* context) {
  uint32_t* highest = static_cast<uint32_t*>(context);
  if ((r->flags & 7) > *highest) *highest = r->flags & 7;
}

uint32_t countObservers(KSNotificationCenter* self, SEL, KSString* name, id object, BOOL literally) {
  CenterLock lock(self);
  uint32_t count = 0;
  self->applyCallBack_context_name_object_literally(countObserversCallBack, &count, name, object, literally);
  return count;
}

uint32_t suspensionBehavior(KSNotificationCenter* self, SEL, KSString* name, id object, BOOL literally) {
  uint32_t highest = 0;
  self->applyCallBack_context_name_object_literally(suspensionBehaviorCallBack, &highest, name, object, literally);
  return highest;
}

void bundleLoaded(KSNotificationCenter* self, SEL) {
  if (registrationCount(self) == 0) return;
  CenterLock lock(self);
  for (uint32_t i = 0; i < self->_registry_count; i++) {
    KSNotificationRegistration& r = self->_registry[i];
    r.method = methodFor(r.observer, r.selector);
  }
}

// ---- Forwarding forms: sent, so an override of the long form sees them.

void postNameObject(KSNotificationCenter* self, SEL, KSString* name, id object) {
  self->postNotificationName_object_userInfo(name, object, nullptr);
}

void postNameObjectUserInfo(KSNotificationCenter* self, SEL, KSString* name, id object, KSDictionary* userInfo) {
  self->postNotificationName_object_userInfo_flags(name, object, userInfo, 0);
}

// ---- Text form, made from a copy so that no lock is held while formatting.

KSString* description(KSNotificationCenter* self, SEL) {
  uint32_t count, size;
  KSNotificationRegistration* copy;
  {
    CenterLock lock(self);
    count = self->_registry_count;
    size = self->_registry_size;
    copy = static_cast<KSNotificationRegistration*>(KSZoneMalloc(nullptr, (count + 1) * sizeof *copy));
    for (uint32_t i = 0; i < count; i++) copy[i] = self->_registry[i];
  }
  ks::Undo freeCopy([copy] { KSZoneFree(nullptr, copy); });
  KSMutableString* text = KSMutableString::class_()->stringWithCapacity(160 * count);
  text->appendFormat(ks::str<"%@ %x {count = %u; max = %u; size = %u; table = (\n">(), ks::classAsObject(self->isa),
                     static_cast<const void*>(self), count, size,
                     static_cast<uint32_t>(size * sizeof(KSNotificationRegistration)));
  for (uint32_t i = 0; i < count; i++) {
    const KSNotificationRegistration& r = copy[i];
    if (i) text->appendString(ks::str<",\n">());
    text->appendFormat(ks::str<"\t{name = %@; object = %s<%x>; observer = %@<%x>; SEL = %s;}">(), r.name,
                       r.object ? r.object->isa->name : "", static_cast<const void*>(r.object),
                       ks::classAsObject(r.observer->isa), static_cast<const void*>(r.observer),
                       sel_getName(r.selector));
  }
  text->appendString(ks::str<");}">());
  return text;
}

}  // namespace

KS_CLASS_DEFINITION(KSNotificationCenter, KSObject);
KS_REGISTER_CLASS(KSNotificationCenter,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<taskNowMultiThreaded>("_taskNowMultiThreaded"),
                      ks::method<taskNowSingleThreaded>("_taskNowSingleThreaded"),
                      ks::method<addObserver>("addObserver:selector:name:object:"),
                      ks::method<addObserverFlags>("addObserver:selector:name:object:flags:"),
                      ks::method<removeObserver>("removeObserver:"),
                      ks::method<removeObserverNameObject>("removeObserver:name:object:"),
                      ks::method<postNotification>("postNotification:"),
                      ks::method<postNameObject>("postNotificationName:object:"),
                      ks::method<postNameObjectUserInfo>("postNotificationName:object:userInfo:"),
                      ks::method<postNotificationNameObjectUserInfoFlags>("postNotificationName:object:userInfo:flags:"),
                      ks::method<applyCallBack>("applyCallBack:context:name:object:literally:"),
                      ks::method<countObservers>("countObserversName:object:literally:"),
                      ks::method<suspensionBehavior>("suspensionBehaviorName:object:literally:"),
                      ks::method<bundleLoaded>("_bundleLoaded"),
                      ks::method<description>("description"),
                  },
                  {
                      ks::method<defaultCenter>("defaultCenter"),
                      ks::method<setSerializeRemoves>("setNotificationCenterSerializeRemoves:"),
                  },
                  {
                      ks::ivar<&KSNotificationCenter::_lock>("_lock"),
                      ks::ivar<&KSNotificationCenter::_registry>("_registry"),
                      ks::ivar<&KSNotificationCenter::_registry_size>("_registry_size"),
                      ks::ivar<&KSNotificationCenter::_registry_count>("_registry_count"),
                      ks::ivar<&KSNotificationCenter::_niltable>("_niltable"),
                      ks::ivar<&KSNotificationCenter::_niltable_size>("_niltable_size"),
                      ks::ivar<&KSNotificationCenter::_niltable_count>("_niltable_count"),
                      ks::ivar<&KSNotificationCenter::_hashtable>("_hashtable"),
                      ks::ivar<&KSNotificationCenter::_hashtable_size>("_hashtable_size"),
                      ks::ivar<&KSNotificationCenter::_hashtable_count>("_hashtable_count"),
                      ks::ivar<&KSNotificationCenter::_deleted_count>("_deleted_count"),
                      ks::ivar<&KSNotificationCenter::_next_order>("_next_order"),
                      ks::ivar<&KSNotificationCenter::_reserved1>("_reserved1"),
                      ks::ivar<&KSNotificationCenter::_reserved>("_reserved"),
                  });
