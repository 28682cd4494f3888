// The natives of brisen.amberlin.keelson.KSRuntime: the installation root,
// the search list of binding libraries and the loader's second half, which
// finds the library Java has just loaded by its path and calls its
// "<name>Initialization" entry. Each runs in the stub guard, so nothing
// raised in it unwinds into the machine.
#include <dlfcn.h>
#include <jni.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/text/KSString.h"
#include "trestle/KSJavaBridge.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleLog.h"
#include "trestle/TrestleMemory.h"
#include "trestle/TrestleRuntimeNatives.h"
#include "trestle/TrestleStub.h"

namespace {

std::string utf8(JNIEnv* ee, jstring text) {
  if (!text) return {};
  const char* chars = ee->GetStringUTFChars(text, nullptr);
  if (!chars) return {};
  std::string copy(chars);
  ee->ReleaseStringUTFChars(text, chars);
  return copy;
}

void throwNew(JNIEnv* ee, const char* javaClassName, const std::string& message) {
  jclass cls = ee->FindClass(javaClassName);
  if (!cls) return;
  ee->ThrowNew(cls, message.c_str());
  ee->DeleteLocalRef(cls);
}

using Entry = void (*)(void);

}  // namespace

void _BRIDGERegisterRuntimeNatives(JNIEnv* ee);

// Java loads the bridge itself in a process the java launcher started
// (KSRuntime's static initializer): KSRuntime's natives are bound here so
// that it can call initializeObrtLibrary, which starts the bridge. The
// machine also calls this for each library that links the bridge when Java
// loads it; binding the same natives again changes nothing.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  void* env = nullptr;
  if (vm->GetEnv(&env, JNI_VERSION_10) != JNI_OK) return JNI_ERR;
  auto* ee = static_cast<JNIEnv*>(env);
  jint answer = JNI_VERSION_10;
  javavm::catchIntoJava(ee, [&] {
    ks::AutoreleasePool pool;
    KS_DURING
      _BRIDGERegisterRuntimeNatives(ee);
    KS_HANDLER
      _KSRaiseExceptionInJava(ee, localException);
      answer = JNI_ERR;
    KS_ENDHANDLER
  });
  return answer;
}

// The module the path names when loaded already, else the loaded module of
// its file name; RTLD_NOLOAD never loads one.
extern "C" void* _KSAddressOfFunctionInLibrary(const char* libraryPath, const char* symbol) {
  if (!libraryPath || !symbol) return nullptr;
  void* module = dlopen(libraryPath, RTLD_LAZY | RTLD_NOLOAD);
  if (!module) {
    const char* slash = std::strrchr(libraryPath, '/');
    if (slash) module = dlopen(slash + 1, RTLD_LAZY | RTLD_NOLOAD);
  }
  if (!module) return nullptr;
  void* address = dlsym(module, symbol);
  dlclose(module);  // the module stays: Java's load holds it
  return address;
}

// Nothing to do: a module's classes register when it loads.
extern "C" void _KSInitializeObrtRuntimeInLibrary(const char*) {}

extern "C" JNIEXPORT jstring JNICALL Java_brisen_amberlin_keelson_KSRuntime_tarvoRootPath_stub(JNIEnv* ee, jclass) {
  return trestle::stub::guarded<jstring>(ee, [&] {
    const char* root = std::getenv("TARVO_ROOT");
    return static_cast<jstring>(KSIdToJavaHandle(ks::stringFromText(root ? root : "")));
  });
}

extern "C" JNIEXPORT jobjectArray JNICALL Java_brisen_amberlin_keelson_KSRuntime_initialSearchPaths_stub(JNIEnv* ee,
                                                                                                        jclass) {
  return trestle::stub::guarded<jobjectArray>(ee, [&]() -> jobjectArray {
    jclass stringClass = ee->FindClass("java/lang/String");
    if (!stringClass) {
      ee->ExceptionClear();
      _BRIDGELog("Trestle: can't find java.lang.String class");
      throwNew(ee, "java/lang/NullPointerException", "can't find java.lang.String class");
      return nullptr;
    }
    KSArray* folders = KSSearchPathForDirectoriesInDomains(KSLibraryDirectory, KSSystemDomainMask, YES);
    uint32_t count = folders ? folders->count() : 0;
    jobjectArray paths = ee->NewObjectArray(static_cast<jsize>(count + 1), stringClass, nullptr);
    ee->DeleteLocalRef(stringClass);
    if (!paths) return nullptr;  // OutOfMemoryError pending
    jstring here = ee->NewStringUTF("./");
    ee->SetObjectArrayElement(paths, 0, here);
    ee->DeleteLocalRef(here);
    for (uint32_t i = 0; i < count; ++i) {
      auto* folder = static_cast<KSString*>(folders->objectAtIndex(i));
      jstring path = _KSStringToJavaString(folder->stringByAppendingPathComponent(ks::stringFromText("/Executables/")));
      ee->SetObjectArrayElement(paths, static_cast<jsize>(i + 1), path);
      ee->DeleteLocalRef(path);
    }
    return paths;
  });
}

extern "C" JNIEXPORT void JNICALL Java_brisen_amberlin_keelson_KSRuntime_initializeObrtLibrary_stub(JNIEnv* ee, jclass,
                                                                                                   jstring name,
                                                                                                   jstring path) {
  std::string libraryPath = utf8(ee, path), libraryName = utf8(ee, name);
  javavm::catchIntoJava(ee, [&] {
    _KSInitializeObrtRuntimeInLibrary(libraryPath.c_str());
    std::string entry = libraryName + "Initialization";
    for (char& c : entry) {
      if (c == '.') c = '_';
    }
    intptr_t word = _KSJavaStubEnter();
    {
      ks::AutoreleasePool pool;
      _BRIDGEResetComplaints(KSString::class_()->stringWithFormat(ks::stringFromText("while loading %s (%s)"),
                                                                  libraryName.c_str(), libraryPath.c_str()));
      auto function = reinterpret_cast<Entry>(_KSAddressOfFunctionInLibrary(libraryPath.c_str(), entry.c_str()));
      if (!function) {
        // A dotted name a.b.c also names its library by the first two parts.
        size_t dot = libraryName.rfind('.');
        entry = (dot == std::string::npos ? libraryName : libraryName.substr(0, dot)) + "Initialization";
        function = reinterpret_cast<Entry>(_KSAddressOfFunctionInLibrary(libraryPath.c_str(), entry.c_str()));
      }
      if (function) {
        KS_DURING
          function();
        KS_HANDLER
          _BRIDGEComplain(0, "while trying to initialize wrapper library %s:", libraryPath.c_str());
          _BRIDGEComplain(0, "caught exception %@: %@", localException->name(), localException);
          _KSRaiseExceptionInJava(ee, localException);
        KS_ENDHANDLER
      } else {
        throwNew(ee, "java/lang/UnsatisfiedLinkError", "can't find wrapper library initialization function " + entry);
      }
      _BRIDGEResetComplaints(nil);
    }
    _KSJavaStubExit(word);
  });
}
