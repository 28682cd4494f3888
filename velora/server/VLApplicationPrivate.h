// What the application's own files share and nothing else needs: the
// compiled class VLApplicationMain stored, the look-up of the framework's
// later classes by name, and the application's lock as a nil-able lock for
// ks::HeldLock (nil while no adaptor dispatches concurrently).
#pragma once

#include "runtime/ks_runtime.h"

struct VLApplication;

namespace velora {

// The class VLApplicationClass found for the main program's name; nil before.
Class compiledApplicationClass();
// The class of that name, nil when none is loaded.
Class classNamed(const char* name);
// YES when cls is base or inherits from it.
bool inheritsFrom(Class cls, Class base);
// app's recursive lock when lock/unlock would take it, else nil.
id applicationLock(VLApplication* app);

}  // namespace velora
