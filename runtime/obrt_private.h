// What the runtime's own files share and nobody else calls.
#pragma once

#include <mutex>

#include "runtime/obrt.h"

// Guards the class table, method lists, caches and class states. Recursive,
// because registration may look classes up; never held while user code
// (+load, +initialize) runs.
std::recursive_mutex& _obrt_runtimeLock();

// Registers a name as a selector; a static name is stored without a copy.
SEL _obrt_registerName(const char* name, bool copy);

// Under the runtime lock: makes a class usable for dispatch (its selectors
// unique, its metaclass isa set, its cache its own). Idempotent.
void _obrt_realizeClass(Class cls);
// Under the runtime lock: empties every cache.
void _obrt_flushAllCachesLocked();
// Under the runtime lock: empties the caches of cls and of every class that
// inherits from it (every cache for nil).
void _obrt_flushClassLocked(Class cls);
// Under the runtime lock: registers cls in the class table (no +load).
bool _obrt_registerClassLocked(Class cls);
// Under the runtime lock: attaches categories waiting for cls.
void _obrt_attachPendingCategoriesLocked(Class cls);
// Under the runtime lock: uniques the selectors of a method list in place.
void _obrt_fixupMethodList(obrt_method_list* list);
// Under the runtime lock: adds a list to a class record (no flush).
void _obrt_addMethodListLocked(Class cls, obrt_method_list* list);
// Under the runtime lock: the method cls or a superclass implements.
obrt_method* _obrt_findMethodLocked(Class cls, SEL sel);

// Makes cls and the receiver's class usable for dispatch and runs the
// +initialize a send to receiver needs (without the lock held); answers the
// class whose +initialize state says whether the answer may be cached.
Class _obrt_prepareForSend(id receiver, Class cls);
// Under the runtime lock: enters sel -> imp in cls's cache.
void _obrt_cacheFillLocked(Class cls, SEL sel, IMP imp);

// The class record slot compiled code reads for cls, rewritten by posing.
void _obrt_setClassSlot(Class cls, Class* slot);

// Registers a module's classes and categories; runs the +load methods that
// became ready only when asked (compiled code defers them, see ks_runtime.h).
void _obrt_registerModule(obrt_module* module, bool runReadyLoads);

namespace obrt {
// Reports a message nobody can answer (why says what failed) and stops the process.
[[noreturn]] void reportUnrecognized(id receiver, SEL sel, const char* why);
// For a receiver that is a freed object: reports the message (the freed
// object hook) and answers true.
bool reportIfFreed(id receiver, SEL sel);
}  // namespace obrt
