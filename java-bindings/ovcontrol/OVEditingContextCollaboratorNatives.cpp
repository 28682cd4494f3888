// The editing context's setDelegate, setMessageHandler and addEditor
// natives, written by hand. The context retains none of these
// collaborators, so a plain Java object that crosses as a fresh proxy
// (KSJavaObject) would be freed when the native's autorelease level closes
// and leave the context pointing at nothing: the context owns such a proxy
// (kOwnsDelegate, kOwnsMessageHandler, _addRetainedEditor:) until the
// collaborator is replaced or removed or the context is freed. While it
// lives, the same Java object crosses as the same proxy, so removeEditor
// finds it. Any other object stays unretained, as for a runtime caller.
#include <jni.h>

#include <cstdint>

#include "keelson/objects/KSObject.h"
#include "ovcontrol/OVEditingContext.h"
#include "runtime/obrt_send.h"
#include "trestle/KSJavaObject.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleStub.h"

namespace {

bool isPlainJavaProxy(id object) {
  return object && ks::rootFace(object)->isKindOfClass(&KSJavaObject::_obrt_class);
}

void setCollaborator(JNIEnv* ee, jobject self, jobject collaborator, const char* method, SEL setter, uint32_t owns) {
  trestle::stub::guardedVoid(ee, [&] {
    auto* context = reinterpret_cast<OVEditingContext*>(
        trestle::stub::receiverOf(ee, self, "brisen.amberlin.ovcontrol.OVEditingContext", method));
    id object = KSJavaHandleToId(collaborator);
    trestle::stub::detail::sendFrom<void>(trestle::stub::realClassOf(context), context, setter, object);
    if (isPlainJavaProxy(object)) {
      KSRetain(object);
      // The flag word is atomic: threads posting store changes read it.
      __atomic_fetch_or(&context->_flags, owns, __ATOMIC_ACQ_REL);
    }
  });
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVEditingContext_setDelegate_stub(JNIEnv* ee, jobject self,
                                                                                       jobject delegate) {
  setCollaborator(ee, self, delegate, "setDelegate", ks::sel<"setDelegate:">(), OVEditingContext::kOwnsDelegate);
}

JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVEditingContext_setMessageHandler_stub(JNIEnv* ee, jobject self,
                                                                                             jobject handler) {
  setCollaborator(ee, self, handler, "setMessageHandler", ks::sel<"setMessageHandler:">(),
                  OVEditingContext::kOwnsMessageHandler);
}

JNIEXPORT void JNICALL Java_brisen_amberlin_ovcontrol_OVEditingContext_addEditor_stub(JNIEnv* ee, jobject self,
                                                                                     jobject editor) {
  trestle::stub::guardedVoid(ee, [&] {
    id context = trestle::stub::receiverOf(ee, self, "brisen.amberlin.ovcontrol.OVEditingContext", "addEditor");
    id object = KSJavaHandleToId(editor);
    SEL add = isPlainJavaProxy(object) ? ks::sel<"_addRetainedEditor:">() : ks::sel<"addEditor:">();
    trestle::stub::detail::sendFrom<void>(trestle::stub::realClassOf(context), context, add, object);
  });
}

}  // extern "C"
