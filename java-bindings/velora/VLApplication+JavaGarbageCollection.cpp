// The category JavaGarbageCollection of VLApplication: the set-up a
// multithreaded Java application may send by name. Releases that Java's
// finalizer causes stay on the bridge's death row, which the reaper (the
// thread that started the bridge, the application's main thread) empties
// when it leaves a native and when the application's timer sends
// KSJavaBridge +_purgeObjectsQueuedForRelease; each release then runs in a
// pool of its own.
//
// The set-up does not withdraw the bridge's thread-safe mode: with the
// mode off the finalizer thread would release runtime objects at once,
// while request threads may still be using them, which is what the mode
// (on from the bridge's start) exists to prevent.
#include "keelson/objects/KSRuntimeGlue.h"
#include "runtime/obrt_types.h"
#include "trestle/TrestleConfiguration.h"
#include "velora/server/VLApplication.h"

namespace {

void setupJavaForMultithreadedGarbageCollection(VLApplication*, SEL) {
  // Read by whichever thread releases the row: one atomic store.
  __atomic_store_n(&BRIDGEUseAutoreleasePoolInThreadSafeFinalization, static_cast<BOOL>(YES), __ATOMIC_RELEASE);
}

}  // namespace

KS_REGISTER_CATEGORY(VLApplication, JavaGarbageCollection,
                     {ks::method<setupJavaForMultithreadedGarbageCollection>(
                         "_setupJavaForMultithreadedGarbageCollection")},
                     {});
