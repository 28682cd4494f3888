// KSDistributedNotificationCenter: the centers by type, the uniqued object
// strings, registration, removal and posting as the server sees them, and
// local delivery of what the server sends. User information comes from any
// process of the machine, so it is read with a class filter that admits
// property-list classes only; a poster is refused anything else at once
// rather than every receiver failing on it.
#include "keelson/os/KSDistributedNotificationCenter.h"

#include <mutex>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSDistributedNotificationCenterPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt.h"

KS_DEFINE_CONSTANT_STRING_TEXT(KSLocalNotificationCenterType, "_KSLocalNotificationCenter");

namespace {

using ks::sel;

// Process-wide: the centers by type and the uniqued strings. Both are
// reached from every thread that registers or receives, so each has a lock.
std::mutex registryLock;
KSMutableDictionary* DNCRegistry = nullptr;
std::mutex uniquedLock;
KSMutableSet* UniquedStrings = nullptr;

// ---- What user information may hold.

constexpr uint32_t kMostNesting = ks::typedstream::kMostObjectNesting;

Class propertyListRoots[6];

const Class* plistRoots() {
  static bool filled = [] {
    const char* names[] = {"KSString", "KSData", "KSNumber", "KSDate", "KSArray", "KSDictionary"};
    for (int i = 0; i < 6; i++) propertyListRoots[i] = obrt_getClass(names[i]);
    return true;
  }();
  (void)filled;
  return propertyListRoots;
}

// A property-list class or a class above one: an archive names the whole
// superclass chain of each class it holds. An instance of a class above
// one is refused once decoded (isPropertyList).
bool admitted(Class cls) {
  const Class* roots = plistRoots();
  for (Class c = cls; c; c = class_getSuperclass(c))
    for (int i = 0; i < 6; i++)
      if (c == roots[i]) return true;
  for (int i = 0; i < 6; i++)
    for (Class c = roots[i]; c; c = class_getSuperclass(c))
      if (c == cls) return true;
  return false;
}

bool isPropertyList(id object, uint32_t depth) {
  if (!object) return true;
  if (depth > kMostNesting) return false;
  KSObject* o = ks::rootFace(object);
  if (o->isKindOfClass(KSString::class_()) || o->isKindOfClass(KSData::class_()) ||
      o->isKindOfClass(KSNumber::class_()) || o->isKindOfClass(KSDate::class_()))
    return true;
  if (KSArray* array = ks::asIfInstance<KSArray>(object)) {
    for (uint32_t i = 0, n = array->count(); i < n; i++)
      if (!isPropertyList(array->objectAtIndex(i), depth + 1)) return false;
    return true;
  }
  if (KSDictionary* dictionary = ks::asIfInstance<KSDictionary>(object)) {
    KSArray* keys = dictionary->allKeys();
    for (uint32_t i = 0, n = keys->count(); i < n; i++) {
      id key = keys->objectAtIndex(i);
      if (!isPropertyList(key, depth + 1) || !isPropertyList(dictionary->objectForKey(key), depth + 1)) return false;
    }
    return true;
  }
  return false;
}

void checkObject(id self, SEL cmd, id object) {
  if (object && !ks::rootFace(object)->isKindOfClass(KSString::class_()))
    ks::raise(KSInvalidArgumentException, "%@: object in distributed notification must be a string",
              _KSMethodExceptionProem(self, cmd));
}

// ---- Class side.

void enableLogging(Class, SEL, BOOL on) { ks::dnc::loggingOn.store(on != NO, std::memory_order_relaxed); }

id defaultCenter(Class self, SEL) {
  return ks::asClass<KSDistributedNotificationCenter>(self)->notificationCenterForType(KSLocalNotificationCenterType);
}

id notificationCenterForType(Class self, SEL, KSString* type) {
  {
    std::lock_guard<std::mutex> g(registryLock);
    if (DNCRegistry)
      if (id found = DNCRegistry->objectForKey(type)) return found;
  }
  Class cls = KSClassFromString(type);
  if (!cls) cls = self;
  id center = ks::asClass<KSDistributedNotificationCenter>(cls)->allocWithZone(nullptr)->init();
  if (!center || !type) return center;
  std::lock_guard<std::mutex> g(registryLock);
  if (!DNCRegistry) DNCRegistry = KSMutableDictionary::class_()->alloc()->initWithCapacity(1);
  // A center made meanwhile by another thread wins; ours goes.
  if (id found = DNCRegistry->objectForKey(type)) {
    KSRelease(center);
    return found;
  }
  DNCRegistry->setObject_forKey(center, type);
  KSRelease(center);
  return center;
}

// ---- Instances.

id init(KSDistributedNotificationCenter* self, SEL _cmd) {
  if (self->isa == KSDistributedNotificationCenter::class_()) {
    KSRelease(self);
    ks::raise(KSInvalidArgumentException,
              "KSDistributedNotificationCenter is an abstract class.  Only concrete subclasses may be instantiated.");
  }
  return ks::sendSuper<id>(&KSDistributedNotificationCenter::_obrt_class, self, _cmd);
}

void addObserverBehavior(KSDistributedNotificationCenter* self, SEL _cmd, id observer, SEL selector, KSString* name,
                         id object, uint32_t behavior) {
  checkObject(self, _cmd, object);
  object = UniqueString(static_cast<KSString*>(object), YES);
  self->addObserver_selector_name_object_flags(observer, selector, name, object, behavior);
}

void addObserver(KSDistributedNotificationCenter* self, SEL, id observer, SEL selector, KSString* name, id object) {
  self->addObserver_selector_name_object_suspensionBehavior(observer, selector, name, object,
                                                            KSNotificationSuspensionBehaviorCoalesce);
}

void removeObserverNameObject(KSDistributedNotificationCenter* self, SEL _cmd, id observer, KSString* name,
                              id object) {
  checkObject(self, _cmd, object);
  object = UniqueString(static_cast<KSString*>(object), NO);
  ks::sendSuper<void>(&KSDistributedNotificationCenter::_obrt_class, self, _cmd, observer, name, object);
  GarbageCollectUniquedStrings();
}

void postDeliverImmediately(KSDistributedNotificationCenter* self, SEL _cmd, KSString* name, id object,
                            KSDictionary* userInfo, BOOL immediately) {
  if (!name) return;
  checkObject(self, _cmd, object);
  if (!isPropertyList(userInfo, 0))
    ks::raise(KSInvalidArgumentException,
              "%@: user information in distributed notification must hold property-list objects only",
              _KSMethodExceptionProem(self, _cmd));
  KSZone* zone = self->zone();
  KSMutableData* data = KSMutableData::class_()->allocWithZone(zone)->init();
  ks::Undo releaseData([data] { KSRelease(data); });
  KSArchiver* archiver = KSArchiver::class_()->allocWithZone(zone)->initForWritingWithMutableData(data);
  ks::Undo releaseArchiver([archiver] { KSRelease(archiver); });
  archiver->encodeObject(userInfo);
  ks::send<void>(self, sel<"_postNotificationToNetwork:name:object:deliverImmediately:">(), data, name, object,
                 immediately);
}

void postNameObjectUserInfo(KSDistributedNotificationCenter* self, SEL, KSString* name, id object,
                            KSDictionary* userInfo) {
  self->postNotificationName_object_userInfo_deliverImmediately(name, object, userInfo, NO);
}

void postNotification(KSDistributedNotificationCenter* self, SEL, KSNotification* notification) {
  self->postNotificationName_object_userInfo_deliverImmediately(notification->name(), notification->object(),
                                                                notification->userInfo(), NO);
}

BOOL checkSuspensionBehavior(KSDistributedNotificationCenter*, SEL, uint32_t behavior, uint32_t status) {
  if (status == 0) return behavior == KSNotificationSuspensionBehaviorHold;
  if (status == 1)
    return behavior == KSNotificationSuspensionBehaviorCoalesce || behavior == KSNotificationSuspensionBehaviorHold;
  return YES;
}

void changedSuspensionBehavior(KSDistributedNotificationCenter* self, SEL, uint32_t behavior, KSString* name,
                               id object) {
  ks::send<void>(self, sel<"_registerName:object:suspensionBehavior:">(), name, object, behavior);
}

void handleNotificationFromNetwork(KSDistributedNotificationCenter* self, SEL, KSData* data, KSString* name,
                                   KSString* object, uint32_t status) {
  KSUnarchiver* unarchiver = nullptr;
  ks::Undo releaseUnarchiver([&unarchiver] { KSRelease(unarchiver); });
  KS_DURING
    // Made inside the handler: a stream whose header is damaged raises here.
    if (data) unarchiver = KSUnarchiver::class_()->alloc()->initForReadingWithData(data);
    if (unarchiver) unarchiver->setClassFilter(ks::dnc::admitsPropertyListClass);
    if (data && !unarchiver)
      ks::raise(KSInconsistentArchiveException, "user information of %u bytes is not an archive", data->length());
    id userInfo = unarchiver ? unarchiver->decodeObject() : nil;
    if (userInfo && (!ks::asIfInstance<KSDictionary>(userInfo) || !isPropertyList(userInfo, 0)))
      ks::raise(KSInconsistentArchiveException, "user information is a %s, not a dictionary of property-list objects",
                ks::rootFace(userInfo)->isa->name);
    KSString* unique = UniqueString(object, NO);
    self->postNotificationName_object_userInfo_flags(name, unique, static_cast<KSDictionary*>(userInfo), status);
  KS_HANDLER
    KSLog(ks::str<"Caught exception %@ posting distributed notification %@">(), localException, name);
  KS_ENDHANDLER
}

// The methods each concrete subclass supplies, with their own signatures.
template <class R, class... A>
R requestConcrete(KSDistributedNotificationCenter* self, SEL _cmd, A...) {
  KSRequestConcreteImplementation(self, _cmd, KSDistributedNotificationCenter::class_());
}

}  // namespace

namespace ks::dnc {

std::atomic<bool> loggingOn{false};

BOOL admitsPropertyListClass(const char* className) {
  Class cls = obrt_getClass(className);
  return cls && admitted(cls);
}

}  // namespace ks::dnc

extern "C" {

KSString* UniqueString(KSString* string, BOOL insert) {
  if (!string) return nil;
  std::lock_guard<std::mutex> g(uniquedLock);
  if (!UniquedStrings) UniquedStrings = KSMutableSet::class_()->alloc()->init();
  if (KSString* found = static_cast<KSString*>(UniquedStrings->member(string))) return found;
  if (!insert) return string;
  KSString* copy = string->copyWithZone(UniquedStrings->zone());
  UniquedStrings->addObject(copy);
  KSRelease(copy);
  return copy;
}

void GarbageCollectUniquedStrings(void) {}

}  // extern "C"

KS_CLASS_DEFINITION(KSDistributedNotificationCenter, KSNotificationCenter);
KS_REGISTER_CLASS(KSDistributedNotificationCenter,
                  {
                      ks::method<init>("init"),
                      ks::method<addObserverBehavior>("addObserver:selector:name:object:suspensionBehavior:"),
                      ks::method<addObserver>("addObserver:selector:name:object:"),
                      ks::method<removeObserverNameObject>("removeObserver:name:object:"),
                      ks::method<postDeliverImmediately>("postNotificationName:object:userInfo:deliverImmediately:"),
                      ks::method<postNameObjectUserInfo>("postNotificationName:object:userInfo:"),
                      ks::method<postNotification>("postNotification:"),
                      ks::method<checkSuspensionBehavior>("checkSuspensionBehavior:deliveryStatus:"),
                      ks::method<changedSuspensionBehavior>("changedSuspensionBehavior:name:object:"),
                      ks::method<handleNotificationFromNetwork>(
                          "_handleNotificationFromNetwork:name:object:deliveryStatus:"),
                      ks::method<requestConcrete<void, KSData*, KSString*, KSString*, BOOL>>(
                          "_postNotificationToNetwork:name:object:deliverImmediately:"),
                      ks::method<requestConcrete<void, KSString*, KSString*, uint32_t>>(
                          "_registerName:object:suspensionBehavior:"),
                      ks::method<requestConcrete<void, BOOL>>("setSuspended:"),
                      ks::method<requestConcrete<BOOL>>("suspended"),
                  },
                  {
                      ks::method<enableLogging>("enableLogging:"),
                      ks::method<defaultCenter>("defaultCenter"),
                      ks::method<notificationCenterForType>("notificationCenterForType:"),
                  });
