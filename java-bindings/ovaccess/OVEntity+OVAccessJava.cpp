// The hook that presents entity classes without a Java class of their own
// to Java: when an entity loads and its objects' runtime class maps to no
// Java class but the root one, that class is mapped to OVAutoMorphedObject,
// so its objects reach Java with the persistence natives of that class in
// place of a bare KSObject. _InitializeOVAccessJava makes OVEntity's class
// the observer of OVEntityLoadedNotification.
#include <jni.h>

#include "keelson/os/KSNotification.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleObjects.h"

namespace {

void entityLoaded(id, SEL, KSNotification* notification) {
  auto* entity = static_cast<OVEntity*>(notification->object());
  if (!entity) return;
  Class cls = entity->classForObjectWithGlobalID(nil);
  if (!cls) return;
  JNIEnv* ee = javavm::EE();
  if (!ee || ee->PushLocalFrame(4) != JNI_OK) return;
  jclass javaClass = KSObrtClassToJavaClass(cls);
  jclass root = JAVAFindClass(ee, "brisen/amberlin/keelson/KSObject");
  bool ownJavaClass = javaClass && !(root && ee->IsSameObject(javaClass, root));
  ee->PopLocalFrame(nullptr);
  if (ownJavaClass) return;
  KSSetOverloadedJavaClassMappings("brisen/amberlin/ovaccess/OVAutoMorphedObject", KSStringFromClass(cls)->UTF8String(),
                                   nullptr, nullptr);
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, _OVEntityLoadingHack, {}, {ks::method<entityLoaded>("_ovAccessJavaEntityLoaded:")});
