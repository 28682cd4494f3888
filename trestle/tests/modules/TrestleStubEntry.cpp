// The binding libraries of the loader's cases, one file built once per
// case (TRESTLE_STUB_ENTRY): no entry at all, an entry that raises, an
// entry under the three-part name with underscores, and one found only by
// the first two parts, still dotted. An entry that runs sets the Java
// system property trestle.stub.entry to its case, for the driver to read.
#include <jni.h>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "platform/javavm/JavaMachine.h"

namespace {

[[maybe_unused]] void announce(const char* which) {
  JNIEnv* ee = javavm::EE();
  jclass system = ee->FindClass("java/lang/System");
  if (!system) return;
  jmethodID set = ee->GetStaticMethodID(system, "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
  if (set) {
    jstring key = ee->NewStringUTF("trestle.stub.entry");
    jstring value = ee->NewStringUTF(which);
    jobject old = ee->CallStaticObjectMethod(system, set, key, value);
    if (old) ee->DeleteLocalRef(old);
    ee->DeleteLocalRef(key);
    ee->DeleteLocalRef(value);
  }
  ee->DeleteLocalRef(system);
}

}  // namespace

#if TRESTLE_STUB_ENTRY == 1
extern "C" JNIEXPORT void TrestleStubRaisingInitialization(void) {
  KSException::class_()->raise_format(KSInvalidArgumentException, ks::stringFromText("the entry refuses"));
}
#elif TRESTLE_STUB_ENTRY == 2
extern "C" JNIEXPORT void Trestle_Stub_UnderscoredInitialization(void) { announce("underscored"); }
#elif TRESTLE_STUB_ENTRY == 3
// A symbol with a dot, which only an assembler name can give.
extern "C" JNIEXPORT void dottedEntry(void) __asm__("Trestle.StubInitialization");
extern "C" JNIEXPORT void dottedEntry(void) { announce("dotted"); }
#else
// No entry: the loader answers UnsatisfiedLinkError.
extern "C" JNIEXPORT int TrestleStubNoEntryMarker;
int TrestleStubNoEntryMarker = 1;
#endif
