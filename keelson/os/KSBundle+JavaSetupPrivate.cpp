// The category KSJavaSetupPrivate of KSBundle: the process-wide switch
// between the fast Java set-up (every Java bundle's entries on the
// machine's class path, each bundle marked loaded) and the slow one (the
// machine without them, each bundle's classes through the shared loader),
// and the mark a bundle gets when the fast set-up has loaded it.
#include <atomic>

#include "keelson/os/KSBundle.h"
#include "keelson/os/KSBundlePrivate.h"
#include "keelson/os/KSJavaSetupPrivate.h"

namespace {

namespace b = ks::bundle;

// Positive: fast. Applications change it before the first set-up.
std::atomic<int> usesFastJavaBundleSetup{1};

int usesFast(Class, SEL) { return usesFastJavaBundleSetup.load(std::memory_order_relaxed); }

void setUsesFast(Class, SEL, BOOL flag) { usesFastJavaBundleSetup.store(flag ? 1 : 0, std::memory_order_relaxed); }

void setJavaClassesLoaded(KSBundle* self, SEL) { b::changeFlags(self, b::javaAttempted | b::javaLoaded, 0); }

}  // namespace

namespace ks::javasetup {
bool fastSetup() { return usesFastJavaBundleSetup.load(std::memory_order_relaxed) > 0; }
}  // namespace ks::javasetup

KS_REGISTER_CATEGORY(KSBundle, KSJavaSetupPrivate,
                     {
                         ks::method<setJavaClassesLoaded>("_setJavaClassesLoaded"),
                     },
                     {
                         ks::method<usesFast>("_usesFastJavaBundleSetup"),
                         ks::method<setUsesFast>("_setUsesFastJavaBundleSetup:"),
                     });
