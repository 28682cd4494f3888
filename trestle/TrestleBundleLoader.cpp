// Finding a class through the shared bundle class loader: its Java object
// is the handle of _KSJavaCL, and its loadClass(String) answers null for a
// class no entry holds.
#include "trestle/TrestleBundleLoader.h"

#include <string>

#include "keelson/os/KSJavaSetup.h"
#include "trestle/TrestleConversions.h"

namespace {

// A local frame popped on every way out, a raise of the conversion included.
struct LocalFrame {
  JNIEnv* ee;
  bool open = true;
  ~LocalFrame() {
    if (open) ee->PopLocalFrame(nullptr);
  }
  jobject pop(jobject kept) {
    open = false;
    return ee->PopLocalFrame(kept);
  }
};

}  // namespace

namespace trestle {

jclass classFromBundleLoader(JNIEnv* ee, const char* name) {
  id shared = __atomic_load_n(&_KSJavaCL, __ATOMIC_ACQUIRE);  // written once, under the bundle lock
  if (!ee || !name || !*name || !shared) return nullptr;
  std::string dotted = name;
  for (char& c : dotted)
    if (c == '/') c = '.';
  if (ee->PushLocalFrame(8) != JNI_OK) {
    ee->ExceptionClear();
    return nullptr;
  }
  LocalFrame frame{ee};
  jobject found = nullptr;
  jobject loader = KSIdToJavaHandle(shared);
  jclass loaderClass = loader ? ee->GetObjectClass(loader) : nullptr;
  jmethodID loadClass =
      loaderClass ? ee->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;") : nullptr;
  jstring text = loadClass ? ee->NewStringUTF(dotted.c_str()) : nullptr;
  if (text) found = ee->CallObjectMethod(loader, loadClass, text);
  // A loader that throws finds nothing here; the caller says what is missing.
  if (ee->ExceptionCheck()) {
    ee->ExceptionClear();
    found = nullptr;
  }
  return static_cast<jclass>(frame.pop(found));
}

}  // namespace trestle
