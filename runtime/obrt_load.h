// Loading modules: shared libraries whose classes and categories join the
// runtime when they are loaded. A module registers itself from its static
// initialisers (__obrt_execClass, directly or through ks::ClassRegistration
// and ks::CategoryRegistration), so by the time dlopen returns its classes
// are usable, their +load has run and its constant strings have their class.
#pragma once

#include "runtime/obrt_types.h"

extern "C" {

struct obrt_category;

// Called once per class (category null) and once per category (cls is the
// category's class, or null when that class is not registered yet) that a
// module registered while obrt_loadModules loaded it, in registration
// order, after the module's initialisers have run.
typedef void (*obrt_load_callback)(Class cls, obrt_category* category);

// Loads each library of the null-terminated list of paths (dlopen, symbols
// global), in order, reporting what each registers to callback (which may
// be null). Answers 0 when all loaded; otherwise stops at the first that
// fails and answers -1, obrt_loadModulesError telling why. A library loaded
// before registers nothing again. Loads are serialised; a module's
// initialisers may themselves load modules.
int obrt_loadModules(const char** paths, obrt_load_callback callback);
// The reason the calling thread's last obrt_loadModules failed, or null.
const char* obrt_loadModulesError(void);

// The file of the library (or program) whose data holds cls's record, or
// null for a record made at run time. Valid while that library is loaded.
const char* KSModulePathForClass(Class cls);

// Module registration (__obrt_execClass) calls this for each class it
// registers (category null) and each category it attaches or keeps waiting;
// it records them for the obrt_loadModules in progress on this thread and
// does nothing otherwise. Cheap, takes no lock: may be called under the
// runtime lock.
void _obrt_moduleRegistered(Class cls, obrt_category* category);

}  // extern "C"
