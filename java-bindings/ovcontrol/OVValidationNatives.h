// The frame of a validation native: the stubs' guard with a filter inside
// it. A validation failure (an exception named OVValidationException)
// raised by the send is posted to Java as OVValidation$Exception, which
// Java code catches by its class; any other raise takes the guard's path
// to a KSException. The control layer's natives and those of the bindings
// that link this library (the access layer's attributes, relationships
// and auto-morphed objects) share it.
//
//   return ovjava::validating<jobject>(ee, self, "a.B", "validateValue", [&](id receiver, Class start) {
//     return Object::out(trestle::stub::detail::sendFrom<id>(start, receiver, sel, Object::in(value)));
//   });
#pragma once

#include <jni.h>

#include "java-bindings/ovcontrol/OVJavaValidation.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "trestle/TrestleStub.h"

namespace ovjava {

// Runs send(receiver, start) in the guard, the receiver read from self's
// slot and start its real class; the conversions belong inside send, so
// that what they raise is caught too. A raised validation failure is
// posted and J's zero answered.
template <class J, class Send>
J validating(JNIEnv* ee, jobject self, const char* javaClass, const char* method, Send&& send) {
  return trestle::stub::guarded<J>(ee, [&]() -> J {
    trestle::stub::Receiver receiver = trestle::stub::receiverAndRealClassOf(ee, self, javaClass, method);
    J result{};
    KS_DURING
      result = send(receiver.object, receiver.start);
    KS_HANDLER
      if (!isValidationException(localException)) localException->raise();
      postValidationFailure(ee, localException);
    KS_ENDHANDLER
    return result;
  });
}

// For an operation that answers its failure: posts a non-nil answer (an
// exception, whatever its name) and answers whether it did.
inline bool postAnswered(JNIEnv* ee, id answer) {
  if (!answer) return false;
  postValidationFailure(ee, reinterpret_cast<KSException*>(answer));
  return true;
}

}  // namespace ovjava
