// KSJavaObject (KeyValueArchiving): a proxy made from a key-value
// unarchiver builds its Java object with the Java class's constructor
// taking the unarchiver; a class without one raises and the proxy is freed.
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSObject.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/KSJavaObject.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleObjects.h"

namespace {

id initWithKeyValueUnarchiver(KSJavaObject* self, SEL, id unarchiver) {
  JNIEnv* ee = javavm::EE();
  if (!ee) {
    ks::rootFace(self)->dealloc();
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInternalInconsistencyException,
                                "the calling thread is not attached to the Java virtual machine");
  }
  ee->PushLocalFrame(8);
  jobject handle = nullptr;
  try {
    jclass cls = KSObrtClassToJavaClass(ks::rootFace(self)->isa);
    javavm::Word word = reinterpret_cast<javavm::Word>(KSIdToJavaHandle(unarchiver));
    handle = JAVANewObject(ee, cls, "(Lbrisen/amberlin/ovcontrol/OVKeyValueUnarchiver;)", YES, &word);
  } catch (...) {
    ee->PopLocalFrame(nullptr);
    ks::rootFace(self)->dealloc();
    throw;
  }
  id made = self->_initWithJavaHandle(handle);
  ee->PopLocalFrame(nullptr);
  return made;
}

}  // namespace

KS_REGISTER_CATEGORY(KSJavaObject, KeyValueArchiving,
                     {ks::method<initWithKeyValueUnarchiver>("initWithKeyValueUnarchiver:")});
