// OVAccessGenericFaultHandler, a link of a database context's list of
// pending faults. Links are not retained: a list runs from its head through
// the newer handlers to the older ones, and every linked handler's
// neighbours point back at it, so a handler leaves its list in constant time
// when its fault is cleared.
#include "ovaccess/database/access/OVAccessFaultHandler.h"

namespace {

using H = OVAccessGenericFaultHandler;

void linkAfterUsingGeneration(H* self, SEL, H* handler, uint32_t generation) {
  self->_generation = generation;
  if (!handler) return;
  self->_prev = handler;
  self->_next = handler->_next;
  if (self->_next) self->_next->_prev = self;
  handler->_next = self;
}

H* next(H* self, SEL) { return self->_next; }
H* previous(H* self, SEL) { return self->_prev; }
uint32_t generation(H* self, SEL) { return self->_generation; }

// Sent by the fault's clearing: the fault is no longer pending.
void faultWillFire(H* self, SEL, id) {
  if (self->_prev) self->_prev->_next = self->_next;
  if (self->_next) self->_next->_prev = self->_prev;
  self->_prev = nullptr;
  self->_next = nullptr;
}

// A handler is freed only after its fault was cleared, so it is unlinked
// by then; a head going with its context leaves its handlers headless.
void dealloc(H* self, SEL cmd) {
  if (self->_next && self->_next->_prev == self) self->_next->_prev = self->_prev;
  if (self->_prev && self->_prev->_next == self) self->_prev->_next = self->_next;
  ks::sendSuper<void>(&H::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(OVAccessGenericFaultHandler, OVFaultHandler);
KS_REGISTER_CLASS(OVAccessGenericFaultHandler,
                  {
                      ks::method<linkAfterUsingGeneration>("linkAfter:usingGeneration:"),
                      ks::method<next>("next"),
                      ks::method<previous>("previous"),
                      ks::method<generation>("generation"),
                      ks::method<faultWillFire>("faultWillFire:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {},
                  {
                      ks::ivar<&H::_generation>("_generation"),
                      ks::ivar<&H::_next>("_next"),
                      ks::ivar<&H::_prev>("_prev"),
                  });
