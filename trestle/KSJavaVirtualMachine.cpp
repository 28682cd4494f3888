// KSJavaVirtualMachine: one instance per process, made by the first
// successful initWithClassPath: (or defaultVirtualMachine), kept for the
// process. Making it loads the machine and starts the bridge on the
// calling thread, under one lock, so racing threads get the same machine.
#include "trestle/KSJavaVirtualMachine.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaCalls.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/TrestleBundleLoader.h"
#include "trestle/TrestleMachine.h"
#include "trestle/TrestleStart.h"

namespace {

using ks::sel;

std::recursive_mutex machineLock;
KSJavaVirtualMachine* theMachine = nullptr;
bool defaultTried = false;

// The jar beside this library: <dir>/../Frameworks/Trestle.framework/...,
// in the build tree and installed alike.
std::string bridgeJar() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&bridgeJar), &info) || !info.dli_fname) return "";
  std::string library = info.dli_fname;
  size_t slash = library.rfind('/');
  std::string dir = slash == std::string::npos ? "." : library.substr(0, slash);
  return dir + "/../Frameworks/Trestle.framework/Resources/Java/Trestle.jar";
}

id defaultVirtualMachine(Class self, SEL) {
  std::lock_guard<std::recursive_mutex> hold(machineLock);
  if (theMachine || defaultTried) return theMachine;
  defaultTried = true;
  ks::AutoreleasePool pool;
  KSString* path = ks::send<KSString*>(self, sel<"defaultClassPath">());
  id made = ks::send<id>(ks::send<id>(self, sel<"alloc">()), sel<"initWithClassPath:">(), path);
  KSRelease(made);  // theMachine keeps its own reference
  return theMachine;
}

KSString* defaultClassPath(Class, SEL) {
  std::string path = bridgeJar();
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  if (KSString* more = defaults ? defaults->stringForKey(ks::stringFromText("KSJavaClassPath")) : nullptr) {
    if (more->length() > 0) path += ";" + std::string(more->UTF8String());
  }
  return ks::stringFromText(path);
}

id initWithClassPath(KSJavaVirtualMachine* self, SEL, KSString* classPath) {
  std::lock_guard<std::recursive_mutex> hold(machineLock);
  if (theMachine) {
    ks::rootFace(self)->release();
    return KSRetain(theMachine);
  }
  // A machine that runs already and is not ours was started by the java
  // launcher, which then loaded us: that machine is the one (there is never
  // a second), and Java's side has started the bridge or is starting it.
  if (JavaVM* running = trestle::machineLoadTried() ? nullptr : javavm::machine()) {
    auto* adopted = static_cast<KSJavaVMRecord*>(std::calloc(1, sizeof(KSJavaVMRecord)));
    if (!adopted) {
      ks::rootFace(self)->release();
      return nil;
    }
    adopted->vm = running;
    adopted->env = javavm::EE();
    self->_record = adopted;
    theMachine = KSRetain(self);
    TrestleInitialization();
    return self;
  }
  std::string path = classPath ? classPath->UTF8String() : "";
  for (char& c : path)
    if (c == ';') c = ':';
  KSJavaVMRecord* record = KSLoadVirtualMachine(ks::stringFromText(path));
  if (!record) {
    ks::rootFace(self)->release();
    return nil;
  }
  self->_record = record;
  theMachine = KSRetain(self);
  TrestleInitialization();
  return self;
}

BOOL attachCurrentThread(KSJavaVirtualMachine* self, SEL) {
  if (javavm::EE()) return YES;
  return JAVAAttachCurrentThread(self->_record);
}

BOOL detachCurrentThread(KSJavaVirtualMachine* self, SEL) {
  if (!javavm::EE()) return YES;
  return JAVADetachCurrentThread(self->_record);
}

BOOL findClass(KSJavaVirtualMachine*, SEL, KSString* name) {
  JNIEnv* env = javavm::EE();
  if (!env || !name) return NO;
  std::string slashed = name->UTF8String();
  for (char& c : slashed)
    if (c == '.') c = '/';
  // The shared bundle class loader first: it reaches the entries a machine
  // started earlier lacks, and asks the system class loader before them.
  if (jclass bundled = trestle::classFromBundleLoader(env, slashed.c_str())) {
    env->DeleteLocalRef(bundled);
    return YES;
  }
  jclass found = javavm::FindClass(env, slashed.c_str(), true);
  if (!found) {
    env->ExceptionClear();
    return NO;
  }
  env->DeleteLocalRef(found);
  return YES;
}

}  // namespace

KS_CLASS_DEFINITION(KSJavaVirtualMachine, KSObject);
KS_REGISTER_CLASS(KSJavaVirtualMachine,
                  {
                      ks::method<initWithClassPath>("initWithClassPath:"),
                      ks::method<attachCurrentThread>("attachCurrentThread"),
                      ks::method<detachCurrentThread>("detachCurrentThread"),
                      ks::method<findClass>("findClass:"),
                  },
                  {
                      ks::method<defaultVirtualMachine>("defaultVirtualMachine"),
                      ks::method<defaultClassPath>("defaultClassPath"),
                  },
                  {
                      ks::ivar<&KSJavaVirtualMachine::_record>("_record"),
                  });
