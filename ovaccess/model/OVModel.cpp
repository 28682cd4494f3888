// The life of an OVModel: the lazy-loading lock and its switch, init and
// dealloc, the model's own reference count and the plain getters. The
// count beyond the first lives in _extraRefCount and only changes under
// _OVGlobalRetainLock (no lock while the process has one thread).
#include "ovaccess/model/OVModel.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVModelEntityIndex.h"
#include "ovaccess/model/_OVEntityNameChanges.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVGlobalLocks.h"

KS_DEFINE_CONSTANT_STRING(OVEntityLoadedNotification);
KS_DEFINE_CONSTANT_STRING_TEXT(OVPrototypesEntityNameFormat, "OV%@Prototypes");

id _OVGlobalModelLock = nullptr;

namespace {

using ks::sel;

// ---- Class side.

void nowMultiThreaded(Class self, SEL, KSNotification*) {
  static const bool made = [] {
    __atomic_store_n(&_OVGlobalModelLock, KSRecursiveLock::class_()->new_(), __ATOMIC_RELEASE);
    return true;
  }();
  (void)made;
  KSNotificationCenter::class_()->defaultCenter()->removeObserver_name_object(
      ks::classAsObject(self), KSWillBecomeMultiThreadedNotification, nil);
}

void initialize(Class self, SEL) {
  if (self != OVModel::class_()) return;
  _OVInitGlobalRetainLock();
  if (ks::isMultiThreaded()) {
    nowMultiThreaded(self, nullptr, nullptr);
    return;
  }
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      ks::classAsObject(self), sel<"_ovNowMultiThreaded:">(), KSWillBecomeMultiThreadedNotification, nil);
}

void lockLazyLoading(Class, SEL) {
  id lock = __atomic_load_n(&_OVGlobalModelLock, __ATOMIC_ACQUIRE);
  if (lock) ks::send<void>(lock, sel<"lock">());
}

void unlockLazyLoading(Class, SEL) {
  id lock = __atomic_load_n(&_OVGlobalModelLock, __ATOMIC_ACQUIRE);
  if (lock) ks::send<void>(lock, sel<"unlock">());
}

// ---- Life.

id init(OVModel* self, SEL) {
  self = ks::sendSuper<OVModel*>(&OVModel::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_entitiesByName = KSMutableDictionary::class_()->alloc()->init();
  self->_builtEntities = ov::newEntityIndex();
  self->_entitiesByClass =
      KSCreateMapTableWithZone(KSObjectMapKeyCallBacks, KSNonOwnedPointerMapValueCallBacks, 0, self->zone());
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(self, sel<"_classDescriptionNeeded:">(),
                                           OVClassDescriptionNeededForClassNotification, nil);
  center->addObserver_selector_name_object(self, sel<"_classDescriptionNeeded:">(),
                                           OVClassDescriptionNeededForEntityNameNotification, nil);
  OVClassDescription::class_()->invalidateClassDescriptionCache();
  return self;
}

void dealloc(OVModel* self, SEL) {
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(self);
  self->_name->release();
  self->_path->release();
  self->_userInfo->release();
  self->_internalInfo->release();
  self->_connectionDictionary->release();
  self->_adaptorName->release();
  self->_entitiesByName->release();
  ov::freeEntityIndex(self->_builtEntities);
  ov::noteEntityNameChange();
  if (self->_entitiesByClass) KSFreeMapTable(self->_entitiesByClass);
  self->_storedProcedures->release();
  self->_entities->release();
  self->_subEntitiesCache->release();
  self->_prototypesByName->release();
  ks::sendSuper<void>(&OVModel::_obrt_class, self, sel<"dealloc">());
}

// ---- The model's own count.

id retain(OVModel* self, SEL) {
  ov::HeldSpinLock held(_OVGlobalRetainLock);
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
  self->_extraRefCount++;
  return self;
}

void release(OVModel* self, SEL) {
  bool last;
  {
    ov::HeldSpinLock held(_OVGlobalRetainLock);
    ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
    last = self->_extraRefCount == 0;
    if (!last) self->_extraRefCount--;
  }
  if (last) ks::send<void>(self, sel<"dealloc">());
}

uint32_t retainCount(OVModel* self, SEL) {
  ov::HeldSpinLock held(_OVGlobalRetainLock);
  return self->_extraRefCount + 1;
}

// ---- Getters.

KSString* name(OVModel* self, SEL) { return self->_name; }
KSString* path(OVModel* self, SEL) { return self->_path; }
KSString* adaptorName(OVModel* self, SEL) { return self->_adaptorName; }
KSDictionary* connectionDictionary(OVModel* self, SEL) { return self->_connectionDictionary; }
KSDictionary* userInfo(OVModel* self, SEL) { return self->_userInfo; }
KSDictionary* internalInfo(OVModel* self, SEL) { return self->_internalInfo; }
id modelGroup(OVModel* self, SEL) { return reinterpret_cast<id>(self->_group); }

}  // namespace

KS_CLASS_DEFINITION(OVModel, KSObject);
KS_REGISTER_CLASS(OVModel,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<name>("name"),
                      ks::method<path>("path"),
                      ks::method<adaptorName>("adaptorName"),
                      ks::method<connectionDictionary>("connectionDictionary"),
                      ks::method<userInfo>("userInfo"),
                      ks::method<internalInfo>("_internalInfo"),
                      ks::method<modelGroup>("modelGroup"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<nowMultiThreaded>("_ovNowMultiThreaded:"),
                      ks::method<lockLazyLoading>("_lockLazyLoading"),
                      ks::method<unlockLazyLoading>("_unlockLazyLoading"),
                  });
