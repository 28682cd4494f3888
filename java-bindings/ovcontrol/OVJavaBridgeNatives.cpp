// The three natives of the bridge extensions written by hand: a class
// description's instance creation (zone nil), and the key global ID's
// making from a Java array of key values and its key values as a Java
// array. Up to 128 keys convert into a buffer on the stack, more into one
// heap buffer freed after the call.
#include <jni.h>

#include <cstdint>

#include "java-bindings/ovcontrol/OVJavaObjectArray.h"
#include "keelson/os/KSZone.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleStub.h"

extern "C" {

JNIEXPORT jobject JNICALL Java_brisen_amberlin_ovcontrol_OVClassDescription_createInstanceWithEditingContext_stub(
    JNIEnv* ee, jobject self, jobject context, jobject globalID) {
  return trestle::stub::guarded<jobject>(ee, [&]() -> jobject {
    id receiver =
        trestle::stub::receiverOf(ee, self, "brisen.amberlin.ovcontrol.OVClassDescription", "createInstanceWithEditingContext");
    id made = trestle::stub::detail::sendFrom<id>(trestle::stub::realClassOf(receiver), receiver,
                                                  ks::sel<"createInstanceWithEditingContext:globalID:zone:">(),
                                                  KSJavaHandleToId(context), KSJavaHandleToId(globalID),
                                                  static_cast<KSZone*>(nullptr));
    return KSIdToJavaHandle(made);
  });
}

JNIEXPORT jobject JNICALL Java_brisen_amberlin_ovcontrol_OVKeyGlobalID_globalIDWithEntityName_stub(JNIEnv* ee, jclass,
                                                                                                 jstring entityName,
                                                                                                 jobjectArray keys) {
  // Nothing is converted or allocated for a missing array.
  if (!keys) {
    jclass npe = ee->FindClass("java/lang/NullPointerException");
    if (npe) ee->ThrowNew(npe, "null key array");
    return nullptr;
  }
  return trestle::stub::guarded<jobject>(ee, [&]() -> jobject {
    auto* name = reinterpret_cast<KSString*>(KSJavaHandleToId(entityName));
    auto count = static_cast<uint32_t>(ee->GetArrayLength(keys));
    ovjava::ObjectArrayBuffer buffer(count);
    buffer.convert(ee, keys);
    id gid = OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(name, buffer.objects, count, nullptr);
    return KSIdToJavaHandle(gid);
  });
}

JNIEXPORT jobjectArray JNICALL Java_brisen_amberlin_ovcontrol_OVKeyGlobalID_keyValues_stub(JNIEnv* ee,
                                                                                         jobject self) {
  return trestle::stub::guarded<jobjectArray>(ee, [&]() -> jobjectArray {
    id receiver = trestle::stub::receiverOf(ee, self, "brisen.amberlin.ovcontrol.OVKeyGlobalID", "keyValues");
    Class start = trestle::stub::realClassOf(receiver);
    auto count = trestle::stub::detail::sendFrom<uint32_t>(start, receiver, ks::sel<"keyCount">());
    auto values = trestle::stub::detail::sendFrom<const id*>(start, receiver, ks::sel<"keyValues">());
    jobjectArray array = JAVANewObjectArray(ee, static_cast<jsize>(count), JAVAFindClass(ee, "java/lang/Object"));
    if (!array) return nullptr;  // the machine's error is pending
    for (uint32_t i = 0; i < count; ++i) {
      jobject element = KSIdToJavaHandle(values[i]);
      ee->SetObjectArrayElement(array, static_cast<jsize>(i), element);
      if (element) ee->DeleteLocalRef(element);
    }
    return array;
  });
}

}  // extern "C"
