// The implementations that scripts install: one function per kind (a
// category method, a scripted class's method, its variables' getter and
// setter). For up to three object arguments answering an object or void it
// is reached through a plain function of that shape; otherwise through a
// closure of the runtime made for the type string the method is installed
// under, one closure per kind and string, kept for the life of the
// process, which reads the object arguments from the call's frame.
//
//   IMP imp = lx::genericImplementation(lx::Generic::method, LXSTypeForObjectMethod(2));
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

namespace lx {

enum class Generic : uintptr_t {
  categoryMethod = 1,  // _VLMethodContext::_genericMethodForVLCategory:
  method,              // _LXSScriptedClassShadow::_genericVararg:
  voidMethod,          // _genericVarargReturningVoid:
  getter,              // _genericGetter
  setter,              // _genericSetter:
};

// The implementation of kind for a method of type types (a unique string).
IMP genericImplementation(Generic kind, const char* types);
// Whether imp is an implementation of kind, for any type string.
bool isGenericImplementation(IMP imp, Generic kind);

// What the implementations run, with the receiver, the selector and the
// count argument objects in order.
id runCategoryMethod(id receiver, SEL sel, id* arguments, uint32_t count);
id runScriptedMethod(id receiver, SEL sel, id* arguments, uint32_t count);
id getScriptVariable(id receiver, SEL sel);
void setScriptVariable(id receiver, SEL sel, id value);

}  // namespace lx
