// The slow path of dispatch: what a send does when the class's cache has
// no entry for the selector, the look-ups the assembly send entries call,
// and the refusals of a super send that has no superclass to search and of
// a conversion to a face the object's class does not descend from. A
// cache entry is filled only once the receiver's +initialize is over, so no
// thread answers from a cache while an initialization is in progress.
#include <cstdio>
#include <cstdlib>

#include "runtime/obrt_forward.h"
#include "runtime/obrt_private.h"
#include "runtime/obrt_send.h"

extern "C" {

IMP _obrt_lookupSlow(id receiver, Class cls, SEL sel) {
  Class target = _obrt_prepareForSend(receiver, cls);
  std::lock_guard<std::recursive_mutex> g(_obrt_runtimeLock());
  obrt_method* m = _obrt_findMethodLocked(cls, sel);
  IMP imp = m ? m->method_imp : _obrt_msgForward;
  if (obrt_classInfo(target) & CLS_INITIALIZED) _obrt_cacheFillLocked(cls, sel, imp);
  return imp;
}

IMP obrt_msgLookup(id receiver, SEL sel) {
  if (!receiver) return nullptr;
  return obrt_lookup(receiver, receiver->isa, sel);
}

IMP obrt_msgLookupSuper(obrt_super* super, SEL sel) {
  if (!super || !super->receiver) return nullptr;
  return obrt_lookup(super->receiver, super->super_class, sel);
}

// obrt_msgSend_stret's look-up: forwarded messages take the entry whose
// first register is the hidden result pointer.
IMP _obrt_stretLookup(void*, id receiver, SEL sel) {
  IMP imp = obrt_msgLookup(receiver, sel);
  return imp == _obrt_msgForward ? _obrt_msgForward_stret : imp;
}

obrt_refusal_hook _obrt_refusalHook = [](const char* reason) {
  fprintf(stderr, "ostrumrt: %s\n", reason);
  abort();
};

void _obrt_refuseRootSuperSend(Class cls, SEL sel) {
  char reason[512];
  snprintf(reason, sizeof reason,
           "super send of %s from %s, which has no superclass: pass the class whose method makes the send",
           sel_getName(sel), class_getName(cls));
  _obrt_refusalHook(reason);
}

obrt_stand_in_hook _obrt_standInHook = nullptr;

void _obrt_refuseConversion(Class actual, Class expected) {
  char reason[512];
  snprintf(reason, sizeof reason, "%s is not a kind of %s", class_getName(actual), class_getName(expected));
  _obrt_refusalHook(reason);
}

}  // extern "C"
