// The editing context's class-wide context-relative encoding setting, read
// by the stores whose faults archive as references to their context. It is
// one flag for the process, off until set.
#include <atomic>

#include "ovcontrol/OVEditingContext.h"

namespace {

std::atomic<BOOL> contextRelativeEncoding{NO};

void setUsesContextRelativeEncoding(Class, SEL, BOOL on) { contextRelativeEncoding = on; }
BOOL usesContextRelativeEncoding(Class, SEL) { return contextRelativeEncoding; }

}  // namespace

KS_REGISTER_CATEGORY(OVEditingContext, OVStateArchiving, {},
                     {
                         ks::method<setUsesContextRelativeEncoding>("setUsesContextRelativeEncoding:"),
                         ks::method<usesContextRelativeEncoding>("usesContextRelativeEncoding"),
                     });
