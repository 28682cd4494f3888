// The control layer's process-wide locks and its multithreaded switch. Every
// variable here is null or NO while the process has one thread; the switch
// (OVNull's +_ovNowMultiThreaded:, answering the notification that the
// process becomes multithreaded) sets them all once, on the thread that
// starts the second thread, and they never change again.
#pragma once

#include "ovcontrol/OVSpinLock.h"
#include "runtime/obrt_types.h"

struct KSString;

extern "C" {

// Set once the process became multithreaded; never cleared.
extern BOOL _OVFIsMultithreaded;
// The key-value coding binding tables.
extern OVSpinLock* _OVKVCLock;
// Reference counts kept by objects themselves.
extern OVSpinLock* _OVGlobalRetainLock;
// Class-wide tables (observers, dealloc notifications, qualifier operators).
extern OVSpinLock* _OVGlobalStaticLock;
// Fault creation, clearing and fault reference counts.
extern OVSpinLock* _OVFaultingQuickLock;
// A KSRecursiveLock made for the database layer; nothing here takes it.
extern id _OVGlobalObjectStoreLock;
// Never made here; fault creation and clearing lock it when another module sets it.
extern id _OVFaultingRecursiveLock;
// The user default OVLockingDebugEnabled, read at the switch.
extern BOOL _OVDebugLocking;

// Arranges, once per process, for the switch to run when the process
// becomes multithreaded, and runs it at once when it already is. Every class
// that uses the locks calls this from its +initialize.
void _OVInitGlobalRetainLock(void);

// Logs a lock violation of object in the method sel with message; never
// raises, so the access goes on (a debugger can stop here).
void _OVBadMultiThreadedAccess(id object, SEL sel, KSString* message);

// Raises KSInvalidArgumentException for an abstract operation sel that
// reached receiver, an instance of abstractClass or of a subclass that does
// not define it.
[[noreturn]] void _OVRequestConcreteImplementation(id receiver, SEL sel, Class abstractClass);
}

// A new free spin lock from the default zone; never freed.
OVSpinLock* OVSpinLockAlloc(void);
