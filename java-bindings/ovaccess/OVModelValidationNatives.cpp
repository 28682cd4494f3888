// The validation natives of OVAttribute and OVRelationship, written by
// hand: the operations answer a validation exception (or nil), which Java
// gets thrown as OVValidation$Exception; validateValue answers the value
// the validation converted. Each runs in the control binding's validation
// frame (OVValidationNatives.h): converting inside the guard, a raised
// validation failure thrown the same way and any other raise as a
// KSException.
#include <jni.h>

#include "java-bindings/ovcontrol/OVValidationNatives.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleStub.h"

namespace {

using trestle::stub::Object;
using trestle::stub::String;
using trestle::stub::detail::sendFrom;

constexpr const char* kAttribute = "brisen.amberlin.ovaccess.OVAttribute";
constexpr const char* kRelationship = "brisen.amberlin.ovaccess.OVRelationship";

void validateName(JNIEnv* ee, jobject self, const char* cls, jstring name) {
  ovjava::validating<int>(ee, self, cls, "validateName", [&](id receiver, Class start) {
    ovjava::postAnswered(ee, sendFrom<id>(start, receiver, ks::sel<"validateName:">(), String::in(name)));
    return 0;
  });
}

// A failed value is not handed back.
jobject validateValue(JNIEnv* ee, jobject self, const char* cls, jobject value) {
  return ovjava::validating<jobject>(ee, self, cls, "validateValue", [&](id receiver, Class start) -> jobject {
    id local = Object::in(value);
    id answer = sendFrom<id>(start, receiver, ks::sel<"validateValue:">(), &local);
    return ovjava::postAnswered(ee, answer) ? nullptr : Object::out(local);
  });
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_brisen_amberlin_ovaccess_OVAttribute_validateName_stub(JNIEnv* ee, jobject self,
                                                                                  jstring name) {
  validateName(ee, self, kAttribute, name);
}
JNIEXPORT jobject JNICALL Java_brisen_amberlin_ovaccess_OVAttribute_validateValue_stub(JNIEnv* ee, jobject self,
                                                                                      jobject value) {
  return validateValue(ee, self, kAttribute, value);
}
JNIEXPORT jobject JNICALL Java_brisen_amberlin_ovaccess_OVRelationship_validateValue_stub(JNIEnv* ee, jobject self,
                                                                                         jobject value) {
  return validateValue(ee, self, kRelationship, value);
}
JNIEXPORT void JNICALL Java_brisen_amberlin_ovaccess_OVRelationship_validateName_stub(JNIEnv* ee, jobject self,
                                                                                     jstring name) {
  validateName(ee, self, kRelationship, name);
}

}  // extern "C"
