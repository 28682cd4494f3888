// The abstract enumerator and KSIdEnumerator. A KSIdEnumerator is active
// while _list is set: then _target is retained (when given) and _slot lies
// between 0 and the count; finishing releases the target and frees an owned
// list in one step, as soon as the last element has been handed out.
#include "keelson/collections/KSEnumerator.h"

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSZone.h"

namespace {

using ks::sel;

// ---- KSEnumerator.

id nextObject(KSEnumerator* self, SEL _cmd) {
  KSRequestConcreteImplementation(self, _cmd, KSEnumerator::class_());
}

id allObjects(KSEnumerator* self, SEL) {
  KSMutableArray* all = KSMutableArray::class_()->array();
  while (id object = self->nextObject()) all->addObject(object);
  return all;
}

// ---- KSIdEnumerator.

id idInit(KSIdEnumerator* self, SEL, id* list, uint32_t count, id target, BOOL reverse, BOOL freeWhenDone) {
  self->_slot = reverse ? count : 0;
  self->_limit = reverse ? 0 : count;
  // An owned list with nothing in it is not kept, so it is freed now.
  if (count == 0 && list && freeWhenDone) _KSGenericFree(list);
  self->_list = count ? list : nullptr;
  self->_target = self->_list && target ? KSRetain(target) : nil;
  self->_free = freeWhenDone;
  return self;
}

void invalidate(KSIdEnumerator* self, SEL) {
  id target = self->_target;
  self->_target = nil;
  if (self->_free && self->_list) _KSGenericFree(self->_list);
  self->_list = nullptr;
  KSRelease(target);
}

id idNextObject(KSIdEnumerator* self, SEL) {
  if (!self->_list) return nil;
  id object = self->_slot > self->_limit ? self->_list[--self->_slot] : self->_list[self->_slot++];
  if (self->_slot == self->_limit) {
    // The last element must outlive the collection about to be let go.
    KSAutorelease(KSRetain(object));
    self->invalidate();
  }
  return object;
}

id idAllObjects(KSIdEnumerator* self, SEL) {
  auto* arrayClass = KSArray::class_();
  KSArray* all;
  if (!self->_list) {
    all = arrayClass->arrayWithObjects_count(nullptr, 0);
  } else if (self->_slot <= self->_limit) {
    all = arrayClass->arrayWithObjects_count(self->_list + self->_slot, self->_limit - self->_slot);
  } else {
    uint32_t n = self->_slot - self->_limit;
    ks::ObjectBuffer objects(n);
    for (uint32_t i = 0; i < n; i++) objects[i] = self->_list[self->_slot - 1 - i];
    all = arrayClass->arrayWithObjects_count(objects.data(), n);
  }
  self->invalidate();
  return all;
}

void idDealloc(KSIdEnumerator* self, SEL) {
  self->invalidate();
  ks::sendSuper<void>(&KSIdEnumerator::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(KSEnumerator, KSObject);
KS_REGISTER_CLASS(KSEnumerator, {ks::method<nextObject>("nextObject"), ks::method<allObjects>("allObjects")});

KS_CLASS_DEFINITION(KSIdEnumerator, KSEnumerator);
KS_REGISTER_CLASS(KSIdEnumerator, {
        ks::method<idInit>("initWithObjects:count:target:reverse:freeWhenDone:"),
        ks::method<idNextObject>("nextObject"),
        ks::method<idAllObjects>("allObjects"),
        ks::method<invalidate>("invalidate"),
        ks::method<idDealloc>("dealloc"),
    },
    {},
    {ks::ivar<&KSIdEnumerator::_slot>("_slot"), ks::ivar<&KSIdEnumerator::_limit>("_limit"),
     ks::ivar<&KSIdEnumerator::_target>("_target"), ks::ivar<&KSIdEnumerator::_list>("_list"),
     ks::ivar<&KSIdEnumerator::_free>("_free")});
