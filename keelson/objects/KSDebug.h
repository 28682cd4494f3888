// Tools a debugger or a test calls on any pointer: whether memory can be
// read, whether a pointer is a class or a freed object, and a printable text
// for whatever it points to. None of them faults on a bad pointer: memory is
// read through the kernel (process_vm_readv), never dereferenced.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

struct KSString;

extern "C" {
// Whether size bytes at pointer can be read.
BOOL isReadableAddr(const void* pointer, uint32_t size);
// Whether pointer is one of the classes in the runtime's class table.
BOOL isClass(const void* pointer);
// NO for nil or an unreadable address; YES when the object's isa is the
// runtime's class of freed objects or a zombie class.
BOOL KSIsFreedObject(id object);
// Logs that object has been released count times more than it was retained.
void _KSNegativeRetain(id object, int count);
// A text for a debugger: "<nil>", "<not an object>", one of the texts below,
// or the object's debugDescription, kept until the next call.
const char* _KSPrintForDebugger(id object);
// A new string of the bytes, owned by the caller.
KSString* _KSNewStringFromCString(const char* bytes);
// Kept for callers of the older interface; does nothing.
void KSDebugRecordObjectAndStack(id object, uint32_t code, ...);
}
