// Dealloc notification: a subscriber registered with a class hears
// objectDeallocated: for each instance of the class or a subclass, just
// before the class's own dealloc runs. Only the topmost registered class of
// a hierarchy carries the replacement dealloc, a one-method list added in
// front of its own; every known class has a record of the dealloc to run
// after the notice and of its subscribers. The tables, the records and the
// last pair registered are guarded by _OVGlobalStaticLock.
#include <vector>

#include "keelson/collections/KSMapTable.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/_OVCheapBag.h"

namespace {

using ks::sel;

// A subscriber is stored as itself while it is the only one, else in a bag.
struct KnownClassInfo {
  IMP dealloc;      // what runs after the notice
  id subscribers;   // nil, one subscriber or an owned bag; never retained
};

KSMapTable* knownClasses = nullptr;   // class -> KnownClassInfo*
KSMapTable* hackedClasses = nullptr;  // class -> the obrt_method_list added to it
IMP deallocNotificationImp = nullptr;
Class cheapBagClass = nil;
Class lastClass = nil;
id lastSubscriber = nil;

// Lists taken off a class stay allocated: another thread may have read one
// of their method records just before it was removed and still be using it.
std::vector<obrt_method_list*>& retiredLists() {
  static auto* lists = new std::vector<obrt_method_list*>();
  return *lists;
}

void init() {
  knownClasses = KSCreateMapTable(KSNonOwnedPointerMapKeyCallBacks, KSNonOwnedPointerMapValueCallBacks, 64);
  hackedClasses = KSCreateMapTable(KSNonOwnedPointerMapKeyCallBacks, KSNonOwnedPointerMapValueCallBacks, 64);
  deallocNotificationImp = class_getInstanceMethod(KSObject::class_(), sel<"_ovDeallocHackMethod">())->method_imp;
  cheapBagClass = _OVCheapBag::class_();
}

bool isBag(id subscribers) { return subscribers && subscribers->isa == cheapBagClass; }

void addSubscriber(KnownClassInfo* info, id subscriber) {
  id held = info->subscribers;
  if (!held) {
    info->subscribers = subscriber;
  } else if (held == subscriber) {
    return;
  } else if (isBag(held)) {
    id grown = ks::as<_OVCheapBag>(held)->newBagByAddingObject(subscriber);
    if (grown != held) {
      KSRelease(held);
      info->subscribers = grown;
    }
  } else {
    info->subscribers = _OVCheapBag::class_()->newBagWithObject_object(held, subscriber);
  }
}

KnownClassInfo* newKnownClassInfo(id subscriber, IMP dealloc) {
  auto* info = static_cast<KnownClassInfo*>(KSZoneMalloc(nullptr, sizeof(KnownClassInfo)));
  info->dealloc = dealloc;
  info->subscribers = subscriber;
  return info;
}

KnownClassInfo* copyOfKnownClassInfo(KnownClassInfo* info) {
  KnownClassInfo* copy = newKnownClassInfo(info->subscribers, info->dealloc);
  if (isBag(info->subscribers)) copy->subscribers = ks::rootFace(info->subscribers)->copy();
  return copy;
}

bool classIsSubclassOfClass(Class cls, Class other) {
  for (; cls; cls = class_getSuperclass(cls))
    if (cls == other) return true;
  return false;
}

KnownClassInfo* knownInfo(Class cls) { return static_cast<KnownClassInfo*>(KSMapGet(knownClasses, cls)); }

// The record of cls or, made from it, of its nearest known superclass; null when none.
KnownClassInfo* inheritedInfo(Class cls) {
  for (Class up = class_getSuperclass(cls); up; up = class_getSuperclass(up)) {
    if (KnownClassInfo* found = knownInfo(up)) {
      KnownClassInfo* copy = copyOfKnownClassInfo(found);
      KSMapInsert(knownClasses, cls, copy);
      return copy;
    }
  }
  return nullptr;
}

// Adds subscriber to every known class strictly below cls.
void addToKnownSubclasses(Class cls, id subscriber, IMP dealloc) {
  KSMapEnumerator walk = KSEnumerateMapTable(knownClasses);
  void *key, *value;
  while (KSNextMapEnumeratorPair(&walk, &key, &value)) {
    Class known = static_cast<Class>(key);
    if (known == cls || !classIsSubclassOfClass(known, cls)) continue;
    auto* info = static_cast<KnownClassInfo*>(value);
    if (dealloc) info->dealloc = dealloc;
    addSubscriber(info, subscriber);
  }
}

obrt_method_list* replacementList(obrt_method* dealloc) {
  auto* list = static_cast<obrt_method_list*>(KSZoneMalloc(nullptr, sizeof(obrt_method_list)));
  list->method_next = nullptr;
  list->method_count = 1;
  list->method_list[0] = {dealloc->method_name, dealloc->method_types, deallocNotificationImp};
  return list;
}

void registerObjectForDeallocNotification(Class self, SEL, id subscriber) {
  // The static lock exists only once the layer has arranged for it.
  static const bool locksArranged = (_OVInitGlobalRetainLock(), true);
  (void)locksArranged;
  {
    ov::HeldSpinLock held(_OVGlobalStaticLock);
    if (self == lastClass && subscriber == lastSubscriber) return;
    if (!knownClasses) init();
    // A class under a known one takes a copy of its record and inherits its
    // replacement: no method is added.
    KnownClassInfo* info = knownInfo(self);
    if (!info) info = inheritedInfo(self);
    if (info) {
      addSubscriber(info, subscriber);
      // Subclasses whose records were copied from this one hear it too.
      addToKnownSubclasses(self, subscriber, nullptr);
      lastClass = self;
      lastSubscriber = subscriber;
      return;
    }
    obrt_method* dealloc = class_getInstanceMethod(self, sel<"dealloc">());
    if (dealloc) {
      IMP saved = dealloc->method_imp;
      // Known subclasses now reach the replacement through this class, and
      // then this class's own dealloc.
      addToKnownSubclasses(self, subscriber, saved);
      KSMapInsert(knownClasses, self, newKnownClassInfo(subscriber, saved));
      std::vector<Class> served;
      KSMapEnumerator walk = KSEnumerateMapTable(hackedClasses);
      void *key, *value;
      while (KSNextMapEnumeratorPair(&walk, &key, &value))
        if (classIsSubclassOfClass(static_cast<Class>(key), self)) served.push_back(static_cast<Class>(key));
      for (Class sub : served) {
        auto* list = static_cast<obrt_method_list*>(KSMapGet(hackedClasses, sub));
        KSMapRemove(hackedClasses, sub);
        class_removeMethods(sub, list);
        retiredLists().push_back(list);
      }
      obrt_method_list* list = replacementList(dealloc);
      KSMapInsert(hackedClasses, self, list);
      class_addMethods(self, list);
      lastClass = self;
      lastSubscriber = subscriber;
      return;
    }
  }
  ks::raise(KSInternalInconsistencyException, "Class %s does not implement -dealloc", class_getName(self));
}

// Runs as the dealloc of every class carrying the replacement.
void deallocHack(id self, SEL _cmd) {
  IMP dealloc = nullptr;
  id subscribers = nil;
  {
    ov::HeldSpinLock held(_OVGlobalStaticLock);
    KnownClassInfo* info = knownInfo(self->isa);
    if (!info) info = inheritedInfo(self->isa);
    if (info) {
      dealloc = info->dealloc;
      // A registration on another thread may replace the bag meanwhile.
      subscribers = isBag(info->subscribers) ? KSRetain(info->subscribers) : info->subscribers;
    }
  }
  if (!dealloc)
    ks::raise(KSInternalInconsistencyException, " *** dealloc notification received for unknown class %s",
              class_getName(self->isa));
  ks::send<void>(subscribers, sel<"objectDeallocated:">(), self);
  if (isBag(subscribers)) KSRelease(subscribers);
  // The saved implementation is the class's own dealloc, called as what it is.
  reinterpret_cast<void (*)(id, SEL)>(dealloc)(self, _cmd);
}

// The bag passes the notice on to each member.
void bagObjectDeallocated(_OVCheapBag* self, SEL, id object) {
  self->makeObjectsPerform_withObject(sel<"objectDeallocated:">(), object);
}

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVDeallocNotification, {ks::method<deallocHack>("_ovDeallocHackMethod")},
                     {ks::method<registerObjectForDeallocNotification>("registerObjectForDeallocNotification:")});
KS_REGISTER_CATEGORY(_OVCheapBag, OVDeallocNotification, {ks::method<bagObjectDeallocated>("objectDeallocated:")});
