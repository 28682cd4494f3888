// The C side of the send entries and the default forwarding handler.
#include <cstdio>
#include <cstdlib>

#include "runtime/obrt_private.h"
#include "runtime/obrt_send.h"

namespace {

[[noreturn]] void reportUnrecognized(id receiver, SEL sel) {
  Class cls = receiver ? receiver->isa : nullptr;
  fprintf(stderr, "ostrumrt: %c[%s %s]: selector not recognized and no forwarding handler\n",
          cls && (cls->info & CLS_META) ? '+' : '-', cls ? cls->name : "nil", sel_getName(sel));
  abort();
}

void defaultForwardHandler(id receiver, SEL sel, const char*, void*, uint32_t, void*) {
  reportUnrecognized(receiver, sel);
}

}  // namespace

extern "C" {

obrt_forward_handler _obrt_forwardHandler = defaultForwardHandler;

IMP _obrt_stretLookup(void*, id receiver, SEL sel) { return obrt_msgLookup(receiver, sel); }

[[noreturn]] void _obrt_untypedForward(id receiver, SEL sel) { reportUnrecognized(receiver, sel); }

}  // extern "C"
