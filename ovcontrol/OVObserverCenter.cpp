// The observer center's tables and the willChange announcement. The table
// of observers by object and the omniscient observers change only under
// _OVGlobalStaticLock, which is released before any observer is called, so
// observers may register and unregister while they are told; a bag being
// told is retained for that time, so that emptying it meanwhile cannot free
// it under the walk.
#include "ovcontrol/OVObserverCenter.h"

#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRaise.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/_OVCheapBag.h"
#include "ovcontrol/_OVObserverInfo.h"

namespace {

using ks::sel;

KSMapTable* observersBySubject = nullptr;  // object -> observer or bag, neither retained
id globalObservers = nil;                  // nil, one observer or a bag

bool isBag(id entry) { return entry && entry->isa == _OVCheapBag::class_(); }
// Unchecked: isBag has just compared the class word.
_OVCheapBag* asBag(id entry) { return ks::asUnchecked<_OVCheapBag>(entry); }

KSMapTable* table() {
  if (!observersBySubject)
    observersBySubject = KSCreateMapTable(KSNonOwnedPointerMapKeyCallBacks, KSNonOwnedPointerMapValueCallBacks, 0);
  return observersBySubject;
}

id entryFor(id object) { return static_cast<id>(KSMapGet(table(), object)); }

// The entry grown by observer: the entry itself when it already holds it.
id entryAdding(id entry, id observer) {
  if (!entry || entry == observer) return observer;
  if (isBag(entry)) {
    _OVCheapBag* grown = asBag(entry)->newBagByAddingObject(observer);
    if (grown != entry) KSRelease(entry);
    return grown;
  }
  return _OVCheapBag::class_()->newBagWithObject_object(entry, observer);
}

// An entry to tell, retained for the walk when it is a bag.
id holdForDelivery(id entry) { return isBag(entry) ? KSRetain(entry) : entry; }
void endDelivery(id entry) {
  if (isBag(entry)) KSRelease(entry);
}

// The tables are guarded by the global static lock once it exists.
void initialize(Class, SEL) { _OVInitGlobalRetainLock(); }

// ---- Registration.

void addObserverForObject(Class, SEL, id observer, id object) {
  ov::HeldSpinLock hold(_OVGlobalStaticLock);
  // The first observer of an object, as every fetched object has, goes in
  // with one probe of the table.
  if (observer && object && !KSMapInsertIfAbsent(table(), object, observer)) return;
  id entry = entryFor(object);
  id grown = entryAdding(entry, observer);
  if (grown != entry) KSMapInsert(table(), object, grown);
}

void removeObserverForObject(Class, SEL, id observer, id object) {
  ov::HeldSpinLock hold(_OVGlobalStaticLock);
  id entry = entryFor(object);
  if (isBag(entry)) {
    asBag(entry)->removeObject(observer);
    if (asBag(entry)->count() == 0) {
      KSMapRemove(table(), object);
      KSRelease(entry);
    }
  } else if (entry && entry == observer) {
    KSMapRemove(table(), object);
  }
}

void addOmniscientObserver(Class, SEL, id observer) {
  ov::HeldSpinLock hold(_OVGlobalStaticLock);
  if (globalObservers == observer) return;
  if (isBag(globalObservers)) {
    globalObservers = entryAdding(globalObservers, observer);
  } else {
    // Even the first omniscient observer lives in a bag, beside an empty slot.
    globalObservers = _OVCheapBag::class_()->newBagWithObject_object(globalObservers, observer);
  }
}

void removeOmniscientObserver(Class, SEL, id observer) {
  ov::HeldSpinLock hold(_OVGlobalStaticLock);
  if (isBag(globalObservers))
    asBag(globalObservers)->removeObject(observer);
  else if (globalObservers == observer)
    globalObservers = nil;
}

// ---- Questions.

id heldEntryFor(id object) {
  ov::HeldSpinLock hold(_OVGlobalStaticLock);
  return holdForDelivery(entryFor(object));
}

KSArray* observersForObject(Class, SEL, id object) {
  id entry = heldEntryFor(object);
  KSArray* result = nil;
  if (isBag(entry))
    result = asBag(entry)->array();
  else if (entry)
    result = KSMutableArray::class_()->arrayWithObject(entry);
  endDelivery(entry);
  return result;
}

id observerForObjectOfClass(Class, SEL, id object, Class cls) {
  id entry = heldEntryFor(object);
  id result = nil;
  if (isBag(entry))
    result = asBag(entry)->memberOfClass(cls);
  else if (entry && ks::rootFace(entry)->isKindOfClass(cls))
    result = entry;
  endDelivery(entry);
  return result;
}

// ---- Announcements.

void tell(id entry, id object) {
  if (entry) ks::send<void>(entry, sel<"objectWillChange:">(), object);
}

void announce(id object) {
  _OVObserverInfo* info = ov::currentObserverInfo();
  if (info->_notificationSuppressCount) return;
  if (object == info->_lastWillChangeObject) return;
  id observers, omniscient;
  {
    ov::HeldSpinLock hold(_OVGlobalStaticLock);
    observers = object ? holdForDelivery(entryFor(object)) : nil;
    omniscient = holdForDelivery(globalObservers);
  }
  info->_lastWillChangeObject = object;
  try {
    tell(observers, object);
    tell(omniscient, object);
  } catch (...) {
    // An observer that raised leaves the others untold; forgetting the
    // object lets its next announcement reach them all.
    info->_lastWillChangeObject = nil;
    endDelivery(observers);
    endDelivery(omniscient);
    throw;
  }
  endDelivery(observers);
  endDelivery(omniscient);
}

void notifyObserversObjectWillChange(Class, SEL, id object) { announce(object); }
void willChange(KSObject* self, SEL) { announce(self); }

void suppressObserverNotification(Class, SEL) { ov::currentObserverInfo()->_notificationSuppressCount++; }

void enableObserverNotification(Class, SEL) {
  _OVObserverInfo* info = ov::currentObserverInfo();
  if (info->_notificationSuppressCount == 0)
    ks::raise(KSInternalInconsistencyException,
              "enableObserverNotification called when not supressed.  Calls nested improperly");
  info->_notificationSuppressCount--;
}

uint32_t observerNotificationSuppressCount(Class, SEL) {
  return ov::currentObserverInfo()->_notificationSuppressCount;
}

}  // namespace

IMP ov::observerCenterWillChange() { return reinterpret_cast<IMP>(willChange); }

KS_CLASS_DEFINITION(OVObserver, KSObject);
KS_REGISTER_CLASS(OVObserver, {}, {});

KS_CLASS_DEFINITION(OVObserverCenter, KSObject);
KS_REGISTER_CLASS(OVObserverCenter, {},
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<addObserverForObject>("addObserver:forObject:"),
                      ks::method<removeObserverForObject>("removeObserver:forObject:"),
                      ks::method<observersForObject>("observersForObject:"),
                      ks::method<observerForObjectOfClass>("observerForObject:ofClass:"),
                      ks::method<addOmniscientObserver>("addOmniscientObserver:"),
                      ks::method<removeOmniscientObserver>("removeOmniscientObserver:"),
                      ks::method<notifyObserversObjectWillChange>("notifyObserversObjectWillChange:"),
                      ks::method<suppressObserverNotification>("suppressObserverNotification"),
                      ks::method<enableObserverNotification>("enableObserverNotification"),
                      ks::method<observerNotificationSuppressCount>("observerNotificationSuppressCount"),
                  });
KS_REGISTER_CATEGORY(KSObject, OVObserverCenter, {ks::method<willChange>("willChange")});
