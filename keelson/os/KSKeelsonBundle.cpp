// _KSKeelsonBundle: the base library's own bundle, where its strings tables
// ("Formatter", "URL", "Undo") and programs live. Found once: the bundle of
// one of the library's classes, unless that is the main bundle (the library
// file lies where no framework directory is beside it), then the framework
// under the installation root.
#include <atomic>

#include "keelson/files/KSUserDirectories.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"

extern "C" KSBundle* _KSKeelsonBundle(void) {
  static std::atomic<KSBundle*> kept{nullptr};
  if (KSBundle* bundle = kept.load(std::memory_order_acquire)) return bundle;
  auto* bundles = KSBundle::class_();
  KSBundle* found = bundles->bundleForClass(KSBundle::class_());
  if (!found || found == bundles->mainBundle()) {
    KSString* framework = KSCorlissRootDirectory()->stringByAppendingPathComponent(
        ks::str<"Frameworks/Keelson.framework">());
    found = bundles->bundleWithPath(framework);
  }
  if (!found) return nullptr;
  // Bundles in the path table live for the process; two threads that race
  // here find the same one.
  kept.store(found, std::memory_order_release);
  return found;
}
