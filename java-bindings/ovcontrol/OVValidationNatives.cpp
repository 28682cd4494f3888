// The natives that post a validation failure to Java as an
// OVValidation$Exception, which Java code catches by its class, in place of
// the bridge's generic KSException; every other exception takes the
// bridge's path. Each runs in the stubs' guard, its receiver read and its
// send started at its real class as a generated native's are. The saving
// and raising operations fail by raising; the class description's
// returning ones answer their failure, which is posted whatever its name.
#include <jni.h>

#include "java-bindings/ovcontrol/OVValidationNatives.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleStub.h"

namespace {

using trestle::stub::Object;
using trestle::stub::String;

using ovjava::postAnswered;

template <class R, class... A>
R sendFrom(Class start, id receiver, SEL sel, A... args) {
  return trestle::stub::detail::sendFrom<R>(start, receiver, sel, args...);
}

constexpr const char* kContext = "brisen.amberlin.ovcontrol.OVEditingContext";
constexpr const char* kDescription = "brisen.amberlin.ovcontrol.OVClassDescription";
constexpr const char* kCustom = "brisen.amberlin.ovcontrol.OVCustomObject";
constexpr const char* kRecord = "brisen.amberlin.ovcontrol.OVGenericRecord";

// The raising operations of the two persistent classes, by their Java names.
jobject validateValueForKey(JNIEnv* ee, jobject self, const char* cls, jobject value, jstring key) {
  return ovjava::validating<jobject>(ee, self, cls, "validateValueForKey", [&](id receiver, Class start) {
    return Object::out(
        sendFrom<id>(start, receiver, ks::sel<"raisingValidateValue:forKey:">(), Object::in(value), String::in(key)));
  });
}
jobject validateTakeValueForKeyPath(JNIEnv* ee, jobject self, const char* cls, jobject value, jstring path) {
  return ovjava::validating<jobject>(ee, self, cls, "validateTakeValueForKeyPath", [&](id receiver, Class start) {
    return Object::out(
        sendFrom<id>(start, receiver, ks::sel<"validateTakeValue:forKeyPath:">(), Object::in(value), String::in(path)));
  });
}
void raisingVoid(JNIEnv* ee, jobject self, const char* cls, const char* method, SEL sel) {
  ovjava::validating<int>(ee, self, cls, method, [&](id receiver, Class start) {
    sendFrom<void>(start, receiver, sel);
    return 0;
  });
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVEditingContext_saveChanges_stub(JNIEnv* ee, jobject self) {
  raisingVoid(ee, self, kContext, "saveChanges", ks::sel<"saveChanges">());
}
JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVEditingContext_saveChangesInEditingContext_stub(
    JNIEnv* ee, jobject self, jobject context) {
  ovjava::validating<int>(ee, self, kContext, "saveChangesInEditingContext", [&](id receiver, Class start) {
    sendFrom<void>(start, receiver, ks::sel<"saveChangesInEditingContext:">(), Object::in(context));
    return 0;
  });
}

// The class description's returning operations: an answered exception is
// the failure, and a failed value is not handed back.
JNIEXPORT jobject JNICALL Java_brisen_amberlin_ovcontrol_OVClassDescription_validateValueForKey_stub(JNIEnv* ee,
                                                                                                   jobject self,
                                                                                                   jobject value,
                                                                                                   jstring key) {
  return trestle::stub::guarded<jobject>(ee, [&]() -> jobject {
    id receiver = trestle::stub::receiverOf(ee, self, kDescription, "validateValueForKey");
    id local = Object::in(value);
    id answer = sendFrom<id>(trestle::stub::realClassOf(receiver), receiver, ks::sel<"validateValue:forKey:">(),
                             &local, String::in(key));
    return postAnswered(ee, answer) ? nullptr : Object::out(local);
  });
}
JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVClassDescription_validateObjectForSave_stub(JNIEnv* ee,
                                                                                                  jobject self,
                                                                                                  jobject object) {
  trestle::stub::guardedVoid(ee, [&] {
    id receiver = trestle::stub::receiverOf(ee, self, kDescription, "validateObjectForSave");
    postAnswered(ee, sendFrom<id>(trestle::stub::realClassOf(receiver), receiver,
                                  ks::sel<"validateObjectForSave:">(), Object::in(object)));
  });
}
JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVClassDescription_validateObjectForDelete_stub(JNIEnv* ee,
                                                                                                    jobject self,
                                                                                                    jobject object) {
  trestle::stub::guardedVoid(ee, [&] {
    id receiver = trestle::stub::receiverOf(ee, self, kDescription, "validateObjectForDelete");
    postAnswered(ee, sendFrom<id>(trestle::stub::realClassOf(receiver), receiver,
                                  ks::sel<"validateObjectForDelete:">(), Object::in(object)));
  });
}

JNIEXPORT jobject JNICALL Java_brisen_amberlin_ovcontrol_OVCustomObject_validateValueForKey_stub(JNIEnv* ee,
                                                                                               jobject self,
                                                                                               jobject value,
                                                                                               jstring key) {
  return validateValueForKey(ee, self, kCustom, value, key);
}
JNIEXPORT jobject JNICALL Java_brisen_amberlin_ovcontrol_OVCustomObject_validateTakeValueForKeyPath_stub(
    JNIEnv* ee, jobject self, jobject value, jstring path) {
  return validateTakeValueForKeyPath(ee, self, kCustom, value, path);
}
JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVCustomObject_validateForSave_stub(JNIEnv* ee, jobject self) {
  raisingVoid(ee, self, kCustom, "validateForSave", ks::sel<"raisingValidateForSave">());
}
JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVCustomObject_validateForDelete_stub(JNIEnv* ee, jobject self) {
  raisingVoid(ee, self, kCustom, "validateForDelete", ks::sel<"raisingValidateForDelete">());
}
JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVCustomObject_validateForInsert_stub(JNIEnv* ee, jobject self) {
  raisingVoid(ee, self, kCustom, "validateForInsert", ks::sel<"raisingValidateForInsert">());
}
JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVCustomObject_validateForUpdate_stub(JNIEnv* ee, jobject self) {
  raisingVoid(ee, self, kCustom, "validateForUpdate", ks::sel<"raisingValidateForUpdate">());
}

JNIEXPORT jobject JNICALL Java_brisen_amberlin_ovcontrol_OVGenericRecord_validateValueForKey_stub(JNIEnv* ee,
                                                                                                jobject self,
                                                                                                jobject value,
                                                                                                jstring key) {
  return validateValueForKey(ee, self, kRecord, value, key);
}
JNIEXPORT jobject JNICALL Java_brisen_amberlin_ovcontrol_OVGenericRecord_validateTakeValueForKeyPath_stub(
    JNIEnv* ee, jobject self, jobject value, jstring path) {
  return validateTakeValueForKeyPath(ee, self, kRecord, value, path);
}
JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVGenericRecord_validateForSave_stub(JNIEnv* ee, jobject self) {
  raisingVoid(ee, self, kRecord, "validateForSave", ks::sel<"raisingValidateForSave">());
}
JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVGenericRecord_validateForDelete_stub(JNIEnv* ee, jobject self) {
  raisingVoid(ee, self, kRecord, "validateForDelete", ks::sel<"raisingValidateForDelete">());
}
JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVGenericRecord_validateForInsert_stub(JNIEnv* ee, jobject self) {
  raisingVoid(ee, self, kRecord, "validateForInsert", ks::sel<"raisingValidateForInsert">());
}
JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVGenericRecord_validateForUpdate_stub(JNIEnv* ee, jobject self) {
  raisingVoid(ee, self, kRecord, "validateForUpdate", ks::sel<"raisingValidateForUpdate">());
}

}  // extern "C"
