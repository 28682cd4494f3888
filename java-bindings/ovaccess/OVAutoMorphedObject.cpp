// The runtime class OVAutoMorphedObject (OVAutoMorphedObject.h) and the six
// validation natives of its Java class, written by hand. Each sends the
// control layer's operation from the wrapped object's real class in the
// validation frame of the control binding (OVValidationNatives.h): a
// failure answered or raised as a validation exception is thrown as
// OVValidation$Exception, any other raise as a KSException, and the
// arguments convert inside the guard.
#include "java-bindings/ovaccess/OVAutoMorphedObject.h"

#include <jni.h>

#include "java-bindings/ovcontrol/OVValidationNatives.h"
#include "runtime/ks_runtime.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleStub.h"

KS_CLASS_DEFINITION(OVAutoMorphedObject, KSObject);
KS_REGISTER_CLASS(OVAutoMorphedObject, {}, {}, {});

namespace {

using trestle::stub::Object;
using trestle::stub::String;
using trestle::stub::detail::sendFrom;

constexpr const char* kMorphed = "brisen.amberlin.ovaccess.OVAutoMorphedObject";

// The operations that answer their failure, by their Java names.
void answering(JNIEnv* ee, jobject self, const char* method, SEL sel) {
  ovjava::validating<int>(ee, self, kMorphed, method, [&](id receiver, Class start) {
    ovjava::postAnswered(ee, sendFrom<id>(start, receiver, sel));
    return 0;
  });
}

}  // namespace

extern "C" {

// A failed value is not handed back.
JNIEXPORT jobject JNICALL Java_brisen_amberlin_ovaccess_OVAutoMorphedObject_validateValueForKey_stub(JNIEnv* ee,
                                                                                                   jobject self,
                                                                                                   jobject value,
                                                                                                   jstring key) {
  return ovjava::validating<jobject>(ee, self, kMorphed, "validateValueForKey",
                                     [&](id receiver, Class start) -> jobject {
                                       id local = Object::in(value);
                                       id answer = sendFrom<id>(start, receiver, ks::sel<"validateValue:forKey:">(),
                                                                &local, String::in(key));
                                       return ovjava::postAnswered(ee, answer) ? nullptr : Object::out(local);
                                     });
}

// The operation raises its failure.
JNIEXPORT jobject JNICALL Java_brisen_amberlin_ovaccess_OVAutoMorphedObject_validateTakeValueForKeyPath_stub(
    JNIEnv* ee, jobject self, jobject value, jstring path) {
  return ovjava::validating<jobject>(ee, self, kMorphed, "validateTakeValueForKeyPath", [&](id receiver, Class start) {
    return Object::out(sendFrom<id>(start, receiver, ks::sel<"validateTakeValue:forKeyPath:">(), Object::in(value),
                                    String::in(path)));
  });
}

JNIEXPORT void JNICALL Java_brisen_amberlin_ovaccess_OVAutoMorphedObject_validateForSave_stub(JNIEnv* ee,
                                                                                            jobject self) {
  answering(ee, self, "validateForSave", ks::sel<"validateForSave">());
}
JNIEXPORT void JNICALL Java_brisen_amberlin_ovaccess_OVAutoMorphedObject_validateForDelete_stub(JNIEnv* ee,
                                                                                              jobject self) {
  answering(ee, self, "validateForDelete", ks::sel<"validateForDelete">());
}
JNIEXPORT void JNICALL Java_brisen_amberlin_ovaccess_OVAutoMorphedObject_validateForInsert_stub(JNIEnv* ee,
                                                                                              jobject self) {
  answering(ee, self, "validateForInsert", ks::sel<"validateForInsert">());
}
JNIEXPORT void JNICALL Java_brisen_amberlin_ovaccess_OVAutoMorphedObject_validateForUpdate_stub(JNIEnv* ee,
                                                                                              jobject self) {
  answering(ee, self, "validateForUpdate", ks::sel<"validateForUpdate">());
}

}  // extern "C"
