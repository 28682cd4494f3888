// The hand-written native validateTakeValueForKeyPath of VLComponent: a
// failed validation reaches Java as the control layer's
// OVValidation$Exception, which Java code catches by its class, in place of
// the bridge's generic KSException. It runs in the stubs' guard like every
// generated native: the enter and exit hooks run (a Java thread's first
// native gets its runtime thread record there), the conversions are inside
// the guarded block, and anything else raised becomes the converted Java
// exception.
#include <jni.h>

#include "java-bindings/ovcontrol/OVJavaValidation.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleStub.h"

extern "C" JNIEXPORT jobject JNICALL Java_brisen_amberlin_velora_VLComponent_validateTakeValueForKeyPath_stub(
    JNIEnv* ee, jobject self, jobject value, jstring path) {
  using trestle::stub::Object;
  using trestle::stub::String;
  return trestle::stub::guarded<jobject>(ee, [&]() -> jobject {
    trestle::stub::Receiver receiver = trestle::stub::receiverAndRealClassOf(
        ee, self, "brisen.amberlin.velora.VLComponent", "validateTakeValueForKeyPath");
    id given = Object::in(value);
    KSString* keyPath = String::in(path);
    jobject answer = nullptr;
    KS_DURING
      answer = Object::out(trestle::stub::detail::sendFrom<id>(
          receiver.start, receiver.object, ks::sel<"validateTakeValue:forKeyPath:">(), given, keyPath));
    KS_HANDLER
      // Only a validation failure is posted here; the guard converts the rest.
      if (!ovjava::isValidationException(localException)) localException->raise();
      ovjava::postValidationFailure(ee, localException);
    KS_ENDHANDLER
    return answer;
  });
}
