// The root object's forwarding entry: a message its class does not
// implement arrives as a frame, becomes an invocation sent to
// forwardInvocation:, and the invocation's result goes back to the sender
// in the type the sender expects. Also the runtime's type hook, so a
// message reaching the forwarding entry through an implementation pointer
// is read by the receiver's own signature.
#include <cstring>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSInvocationPrivate.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt_forward.h"

namespace ks::invocation {

[[noreturn]] void noSelectorInFrame(SEL s, const void* frame, uint32_t length) {
  ks::raise(KSInternalInconsistencyException, "*** -forward:: no selector in argument frame for '%s' (%@)",
            s ? sel_getName(s) : "(null)", KSData::class_()->dataWithBytes_length(frame, length));
}

// The result image a forwarded message answers, from the invocation's
// held result; a structure returned through memory is written through the
// frame's hidden slot instead.
obrt_retval resultForSender(KSInvocation* invocation, void* frame) {
  _KSInvocationReturn r = invocation->_returnValue();
  obrt_retval out{};
  switch (r.type) {
    case '*': case ':': case '@': case '^': case 'c': case 'l': case 'q': case 's': case 'v': case 'f': case 'd':
      out.words[0] = r.value;
      return out;
    case '{': {
      KSMethodSignature* signature = invocation->signature;
      const void* buffer = reinterpret_cast<const void*>(r.value);
      if (signature->_isReturnStructInRegisters()) {
        memcpy(&out, buffer, signature->_returnValueLength);
      } else {
        void* hidden;
        memcpy(&hidden, frame, sizeof hidden);
        memcpy(hidden, buffer, signature->_returnValueLength);
      }
      return out;
    }
    default:
      ks::raise(KSInternalInconsistencyException, "*** unknown return type %u", unsigned(r.type));
  }
}

}  // namespace ks::invocation

namespace {

using ks::sel;
using namespace ks::invocation;

obrt_retval forward(id self, SEL, SEL s, void* frame) {
  if (logging()) ks::log("entering forward:: [0x%lx %s...]", ks::pointerBits(self), sel_getName(s));
  KSMethodSignature* signature = ks::rootFace(self)->methodSignatureForSelector(s);
  if (logging()) ks::log("signature in forward:: %@", signature ? signature->debugDescription() : nil);
  if (!signature) {
    ks::rootFace(self)->doesNotRecognizeSelector(s);
    return obrt_retval{};
  }
  KSInvocation* invocation = KSInvocation::class_()->newInvocationWithMethodSignature(signature);
  invocation->autorelease();
  invocation->_setArgFrame(frame);
  if (!argumentAt<SEL>(invocation, 1)) noSelectorInFrame(s, frame, signature->_sizeofParams);
  if (logging()) ks::log("dispatching forward::[0x%lx %s...]", ks::pointerBits(self), sel_getName(s));
  ks::rootFace(self)->forwardInvocation(invocation);
  obrt_retval result = resultForSender(invocation, frame);
  if (logging())
    ks::log("returning forward::[0x%lx %s...] value of type '%c' %lx", ks::pointerBits(self), sel_getName(s),
            char(invocation->returnValue.type), static_cast<unsigned long>(invocation->returnValue.value));
  return result;
}

BOOL no(id, SEL) { return NO; }

// The receiver's own signature for the message, when its class can say;
// otherwise what the runtime finds in protocols and registered types.
const char* forwardTypes(id receiver, SEL s) {
  if (s != sel<"methodSignatureForSelector:">() && class_respondsToMethod(receiver->isa, sel<"methodSignatureForSelector:">()))
    if (KSMethodSignature* signature = ks::rootFace(receiver)->methodSignatureForSelector(s)) return signature->_types;
  return obrt_defaultForwardTypes(receiver, s);
}

void load(Class, SEL) { _obrt_forwardTypesHook = forwardTypes; }

}  // namespace

void _KSAdoptRootForward(Class rootClass) {
  obrt_method* own = nullptr;
  void* iterator = nullptr;
  while (obrt_method_list* l = class_nextMethodList(rootClass, &iterator))
    for (int i = 0; i < l->method_count; i++)
      if (l->method_list[i].method_name == sel<"forward::">()) own = &l->method_list[i];
  if (!own) return;
  own->method_imp = class_lookupMethod(KSObject::class_(), sel<"forward::">());
  _obrt_flushCaches(rootClass);
}

KS_REGISTER_CATEGORY(KSObject, Forwarding,
                     {ks::method<forward>("forward::"), ks::method<no>("isKSIDispatchProxy")},
                     {ks::method<load>("load")});
