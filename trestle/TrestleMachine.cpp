// Loading the one machine. The start record is the layer's (defaults, then
// the user defaults in their table's order); after the first load, whether
// it worked or not, the machine cannot be created again in this process,
// so later loads answer from what the first one found.
#include "trestle/TrestleMachine.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/os/KSProcessInfo.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaCalls.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/TrestleLog.h"

namespace {

constexpr const char* runtimeClass = "brisen/amberlin/keelson/KSRuntime";

// What the first load left for the later ones.
std::mutex loadLock;
std::atomic<bool> loadTried{false};
std::string refusal;  // the first failure's system-log line, "" for none


// A boolean default: YES only when its text is "YES".
void readBoolean(KSUserDefaults* defaults, const char* key, bool* field) {
  id value = defaults->objectForKey(ks::stringFromText(key));
  if (!value) return;
  KSString* text = ks::asIfInstance<KSString>(value);
  *field = text && std::strcmp(text->UTF8String(), "YES") == 0;
}

template <class Field>
void readInteger(KSUserDefaults* defaults, const char* key, Field* field) {
  id value = defaults->objectForKey(ks::stringFromText(key));
  if (!value) return;
  *field = static_cast<Field>(ks::send<int>(value, ks::sel<"intValue">()));
}

}  // namespace

void _JAVAApplyStartDefaults(KSUserDefaults* defaults, javavm::StartRecord* record) {
  readBoolean(defaults, "KSJavaCheckSource", &record->checkSource);
  readInteger(defaults, "KSJavaNativeStackSize", &record->nativeStackSize);
  readInteger(defaults, "KSJavaStackSize", &record->javaStackSize);
  readInteger(defaults, "KSJavaMinHeapSize", &record->minHeapSize);
  readInteger(defaults, "KSJavaMaxHeapSize", &record->maxHeapSize);
  if (defaults->objectForKey(ks::stringFromText("KSJavaVerifyMode"))) {
    bool verify = false;
    readBoolean(defaults, "KSJavaVerifyMode", &verify);
    record->verifyMode = verify ? 1 : 0;
  }
  readBoolean(defaults, "KSJavaEnableVerboseGC", &record->enableVerboseGC);
  readBoolean(defaults, "KSJavaDisableAsyncGC", &record->disableAsyncGC);
  readBoolean(defaults, "KSJavaVerbose", &record->verbose);
  readBoolean(defaults, "KSJavaDebugging", &record->debugging);
  readInteger(defaults, "KSJavaDebugPort", &record->debugPort);
}

namespace {

bool processArgumentsContain(const char* argument) {
  KSArray* arguments = KSProcessInfo::class_()->processInfo()->arguments();
  uint32_t count = arguments ? arguments->count() : 0;
  for (uint32_t i = 0; i < count; i++) {
    KSString* each = ks::asIfInstance<KSString>(arguments->objectAtIndex(i));
    if (each && std::strcmp(each->UTF8String(), argument) == 0) return true;
  }
  return false;
}

// Calls the class's static "()V" method; false after describing and
// clearing what it threw.
bool callStatic(JNIEnv* env, jclass cls, const char* name) {
  jmethodID method = env->GetStaticMethodID(cls, name, "()V");
  if (method) env->CallStaticVoidMethod(cls, method);
  if (!env->ExceptionCheck()) return true;
  env->ExceptionDescribe();
  env->ExceptionClear();
  return false;
}

// The debugging support after a start with debugging on; false when the
// load must answer null.
bool startDebugging(JNIEnv* env) {
  jclass info = env->FindClass("brisen/amberlin/keelson/_private/KSJavaDebugInfo");
  if (!info) {
    env->ExceptionClear();
    ks::logText("ERROR: Can't find support class brisen.amberlin.keelson._private.KSJavaDebugInfo\n");
    return false;
  }
  bool called = callStatic(env, info, "forceIsJavaDebugOn");
  env->DeleteLocalRef(info);
  if (!called) {
    ks::logText("ERROR: Exception from KSRuntime.forceIsJavaDebugOn()");
    return false;
  }
  if (!processArgumentsContain("-KSFYDebug")) {
    ks::logText("WARNING: Java debug argument set but KSFYDebug argument missing; Unable to debug Java code.");
    return true;
  }
  // The debugger helpers the older tools shipped are not part of this
  // system; without them there is nothing to spawn.
  jclass agent = env->FindClass("brisen/debug/fydebug/SpawnAgent");
  if (!agent) {
    env->ExceptionClear();
    ks::logText("Can't find debug support class brisen.debug.fydebug.SpawnAgent\n");
    return true;
  }
  bool spawned = callStatic(env, agent, "spawnAgent");
  env->DeleteLocalRef(agent);
  if (!spawned) {
    ks::logText("ERROR: Exception from SpawnAgent.spawnAgent()");
    return false;
  }
  return true;
}

}  // namespace

extern "C" KSJavaVMRecord* JAVALoadVirtualMachine(const char* classPath, KSUserDefaults* defaults) {
  ks::AutoreleasePool pool;
  javavm::StartRecord record;
  javavm::GetDefaultStartRecord(&record);
  record.classPath = classPath ? classPath : "";
  if (defaults) _JAVAApplyStartDefaults(defaults, &record);
  record.enableClassGC = false;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  if (javavm::CreateMachine(&vm, &env, record) != JNI_OK || !vm) {
    _BRIDGEComplain(0, "couldn't load the Java virtual machine");
    return nullptr;
  }
  _JAVASetStackBaseForCurrentThread();
  if (record.debugging && !startDebugging(env)) return nullptr;
  auto* made = static_cast<KSJavaVMRecord*>(std::calloc(1, sizeof(KSJavaVMRecord)));
  if (!made) return nullptr;
  made->vm = vm;
  made->env = env;
  return made;
}

extern "C" BOOL JAVAUnloadVirtualMachine(KSJavaVMRecord* record) {
  if (!record || !record->vm) return NO;
  if (record->vm->DestroyJavaVM() != JNI_OK) return NO;
  record->vm = nullptr;
  record->env = nullptr;
  std::free(record);
  return YES;
}

extern "C" BOOL JAVAAttachCurrentThread(KSJavaVMRecord* record) {
  if (!record || !record->vm) return NO;
  JNIEnv* env = nullptr;
  if (record->vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return NO;
  _JAVASetStackBaseForCurrentThread();
  return YES;
}

extern "C" BOOL JAVADetachCurrentThread(KSJavaVMRecord* record) {
  if (!record || !record->vm) return NO;
  return record->vm->DetachCurrentThread() == JNI_OK ? YES : NO;
}

extern "C" BOOL JAVAAddClassFile(KSJavaVMRecord* record, const char* className, const void* bytes, uint32_t length) {
  if (!record || !record->vm || !className || !bytes) return NO;
  JNIEnv* env = javavm::EE();
  if (!env) return NO;
  jclass defined =
      javavm::DefineClass(env, className, static_cast<const jbyte*>(bytes), static_cast<jsize>(length));
  if (!defined) {
    env->ExceptionClear();
    return NO;
  }
  env->DeleteLocalRef(defined);
  return YES;
}

extern "C" void _JAVASetStackBaseForCurrentThread(void) { javavm::setStackBaseForCurrentThread(); }

bool trestle::machineLoadTried() { return loadTried.load(); }

extern "C" KSJavaVMRecord* KSLoadVirtualMachine(KSString* classPath) {
  std::lock_guard<std::mutex> hold(loadLock);
  if (loadTried) {
    if (!refusal.empty()) ks::logText(refusal);
    return nullptr;
  }
  loadTried = true;
  ks::AutoreleasePool pool;
  KSJavaVMRecord* record = JAVALoadVirtualMachine(classPath ? classPath->UTF8String() : "",
                                                  KSUserDefaults::class_()->standardUserDefaults());
  if (!record) {
    refusal = "couldn't load the Java virtual machine";
    return nullptr;
  }
  jclass runtime = record->env->FindClass(runtimeClass);
  if (!runtime) {
    record->env->ExceptionClear();
    refusal = ks::formatText("can't find runtime class %s", runtimeClass);
    ks::logText(refusal);
    JAVAUnloadVirtualMachine(record);
    return nullptr;
  }
  record->env->DeleteLocalRef(runtime);
  return record;
}

extern "C" BOOL KSUnloadVirtualMachine(KSJavaVMRecord* record) { return JAVAUnloadVirtualMachine(record); }

extern "C" BOOL KSAddClassFile(KSJavaVMRecord* record, KSString* className, KSData* data) {
  if (!className || !data) return NO;
  return JAVAAddClassFile(record, className->UTF8String(), data->bytes(), data->length());
}
