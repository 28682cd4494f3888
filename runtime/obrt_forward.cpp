// The default forwarding handler, the reports of messages nobody answers
// (including messages to freed objects), and where the types of a forwarded
// message come from when only registers carry it. The handler owns no
// state; the selector-types table is guarded by its own mutex and its
// strings live for the process.
#include "runtime/obrt_forward.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "runtime/obrt_ffi.h"
#include "runtime/obrt_private.h"
#include "runtime/obrt_send.h"

namespace {

void defaultFreedObjectReport(id object, SEL sel) {
  fprintf(stderr, "ostrumrt: message sent to freed object: -[%p %s]\n", static_cast<void*>(object), sel_getName(sel));
  abort();
}

struct SelectorTypes {
  std::mutex lock;
  std::unordered_map<SEL, const char*> bySelector;
  std::vector<const char*> replaced;  // kept: a caller may still be reading one
};

SelectorTypes& selectorTypes() {
  static auto* t = new SelectorTypes();
  return *t;
}

SEL forwardSelector() {
  static SEL s = sel_registerName("forward::");
  return s;
}

}  // namespace

// Declared in obrt_private.h: the forwarding entry reports through them too.
namespace obrt {

[[noreturn]] void reportUnrecognized(id receiver, SEL sel, const char* why) {
  Class cls = receiver ? receiver->isa : nullptr;
  bool meta = cls && (obrt_classInfo(cls) & CLS_META);
  fatal("%c[%s %s]: selector not recognized (%s)", meta ? '+' : '-',
        meta  ? ks::objectAsClass(receiver)->name
        : cls ? cls->name
              : "nil",
        sel_getName(sel), why);
}

bool reportIfFreed(id receiver, SEL sel) {
  if (receiver->isa != obrt_freedObjectClass()) return false;
  obrt_freed_object_hook hook = _obrt_freedObjectHook;
  (hook ? hook : defaultFreedObjectReport)(receiver, sel);
  return true;
}

}  // namespace obrt

extern "C" {

obrt_forward_types_hook _obrt_forwardTypesHook = obrt_defaultForwardTypes;
obrt_freed_object_hook _obrt_freedObjectHook = defaultFreedObjectReport;

void obrt_defaultForwardHandler(id receiver, SEL sel, const char* types, void* frame, uint32_t, void* result) {
  bool inMemory = false;
  if (types) {
    const obrt_signature* s = obrt_signatureForTypes(types);
    inMemory = s && s->returnsInMemory;
  }
  if (!receiver || obrt::reportIfFreed(receiver, sel)) {
    if (result && !inMemory) memset(result, 0, sizeof(obrt_retval));
    return;
  }
  IMP forward = obrt_lookup(receiver, receiver->isa, forwardSelector());
  if (forward == _obrt_msgForward)
    obrt::reportUnrecognized(receiver, sel, "its class has no forward::");
  // Every forward:: has the one type obrt_forward_imp.
  obrt_retval r = reinterpret_cast<obrt_forward_imp>(forward)(receiver, forwardSelector(), sel, frame);
  if (result && !inMemory) memcpy(result, &r, sizeof r);
}

const char* obrt_defaultForwardTypes(id receiver, SEL sel) {
  if (!receiver || !sel) return nullptr;
  // A class receiver asks the class-method descriptions of its protocols.
  bool classSide = (obrt_classInfo(receiver->isa) & CLS_META) != 0;
  Class start = classSide ? ks::objectAsClass(receiver) : receiver->isa;
  for (Class c = start; c; c = c->super_class)
    for (obrt_protocol_list* l = c->protocols; l; l = l->next)
      for (int i = 0; i < l->count; i++) {
        obrt_method_description* d = classSide ? protocol_descriptionForClassMethod(l->list[i], sel)
                                               : protocol_descriptionForInstanceMethod(l->list[i], sel);
        if (d && d->types) return d->types;
      }
  SelectorTypes& t = selectorTypes();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.bySelector.find(sel);
  return it == t.bySelector.end() ? nullptr : it->second;
}

void obrt_registerSelectorTypes(SEL sel, const char* types) {
  if (!sel || !types) return;
  SEL unique = sel_registerName(sel_getName(sel));
  const char* copy = strdup(types);
  SelectorTypes& t = selectorTypes();
  std::lock_guard<std::mutex> g(t.lock);
  const char*& slot = t.bySelector[unique];
  if (slot) t.replaced.push_back(slot);
  slot = copy;
}

}  // extern "C"
