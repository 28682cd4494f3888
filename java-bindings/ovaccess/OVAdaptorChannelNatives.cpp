// The two natives of OVAdaptorChannel written by hand: a row made from a
// Java array of values, and the next fetched row with the default zone.
// Both run in the stubs' guard, so an adaptor error, a conversion's raise
// or a delegate's Java exception reaches the Java caller as an exception
// and never unwinds through the machine. The array's length must equal
// the attribute count: the channel reads one value per attribute.
#include <jni.h>

#include <cstdint>
#include <string>

#include "java-bindings/ovcontrol/OVJavaObjectArray.h"
#include "keelson/collections/KSArray.h"
#include "keelson/os/KSZone.h"
#include "platform/javavm/JavaCalls.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleStub.h"

namespace {

constexpr const char* kChannel = "brisen.amberlin.ovaccess.OVAdaptorChannel";

}  // namespace

extern "C" {

// A plain send (not from the real class): a Java subclass's override of
// the row's making is the one used.
JNIEXPORT jobject JNICALL Java_brisen_amberlin_ovaccess_OVAdaptorChannel_dictionaryWithObjectsForAttributes_stub(
    JNIEnv* ee, jobject self, jobjectArray values, jobject attributes) {
  return trestle::stub::guarded<jobject>(ee, [&]() -> jobject {
    id channel = trestle::stub::receiverOf(ee, self, kChannel, "dictionaryWithObjectsForAttributes");
    if (!values) {
      javavm::SignalError(ee, "java/lang/NullPointerException", "null object array");
      return nullptr;
    }
    auto* list = reinterpret_cast<KSArray*>(trestle::stub::Object::in(attributes));
    if (!list) {
      javavm::SignalError(ee, "java/lang/NullPointerException", "null attribute array");
      return nullptr;
    }
    // Nothing is read unless there is one value per attribute.
    auto count = static_cast<uint32_t>(ee->GetArrayLength(values));
    uint32_t expected = list->count();
    if (count != expected) {
      std::string message = "dictionaryWithObjectsForAttributes: " + std::to_string(count) + " values for " +
                            std::to_string(expected) + " attributes";
      javavm::SignalError(ee, "java/lang/IllegalArgumentException", message.c_str());
      return nullptr;
    }
    ovjava::ObjectArrayBuffer buffer(count);
    buffer.convert(ee, values);
    id row = ks::send<id>(channel, ks::sel<"dictionaryWithObjects:forAttributes:zone:">(),
                          static_cast<const id*>(buffer.objects), list, static_cast<KSZone*>(nullptr));
    return trestle::stub::Object::out(row);
  });
}

// Null once the fetch is over.
JNIEXPORT jobject JNICALL Java_brisen_amberlin_ovaccess_OVAdaptorChannel_fetchRow_stub(JNIEnv* ee, jobject self) {
  return trestle::stub::guarded<jobject>(ee, [&]() -> jobject {
    trestle::stub::Receiver channel = trestle::stub::receiverAndRealClassOf(ee, self, kChannel, "fetchRow");
    id row = trestle::stub::detail::sendFrom<id>(channel.start, channel.object, ks::sel<"fetchRowWithZone:">(),
                                                 static_cast<KSZone*>(nullptr));
    return trestle::stub::Object::out(row);
  });
}

}  // extern "C"
