// Memory across the bridge. A runtime object with a Java counterpart counts
// exactly one reference owned by the Java side; its Java object is pinned in
// KSRuntime's retain table exactly while the count is 2 or more, that is
// while runtime code holds it too. Classes whose objects cross get their
// retain and release redirected so that the pin follows the count. When
// Java finalizes a wrapper, the object is released: at once, or in
// thread-safe mode (on from the start) queued on the death row and released
// later by the reaper, the thread that started the bridge.
//
//   _BRIDGEReplaceRetainReleaseMethods(cls);   // once per class: the 0x800 mark
//   _KSJavaSafeRelease(object);                // from a finalizer: queued
//   _KSJavaStubExit(_KSJavaStubEnter());       // on the reaper: the row released
#pragma once

#include <jni.h>

#include <cstdint>

#include "runtime/obrt_thread.h"
#include "runtime/obrt_types.h"

extern "C" {

// Requests for thread-safe finalization; the mode is on while non-zero.
// Starts at 1. Changed atomically by _KSJavaEnableSafeDeallocation only.
extern int BRIDGEUseThreadSafeFinalization;
// The death row: objects waiting for their release, in the order queued.
// All three are read and written under _BRIDGEReaperGate.
extern id* _BRIDGEDeathRow;
extern uint32_t _BRIDGEDeathRowCount;
extern uint32_t _BRIDGEDeathRowCapacity;
extern mutex _BRIDGEReaperGate;
// The thread that started the bridge; only it releases queued objects.
extern cthread_t _BRIDGEReaperThread;

// Redirects the class's counting (and of the classes above it, up to the
// first below the root or one redirected before): the pin of an associated
// object follows its count after each retain and release. Nothing for nil
// or a class marked generated, handle-carrying or redirected already.
void _BRIDGEReplaceRetainReleaseMethods(Class cls);
void ReplaceRetainReleaseMethods(Class cls);

// on: one more request for thread-safe mode; off: one fewer, and the row
// is released when the last is withdrawn on the reaper. A withdrawal with
// none standing is logged and changes nothing.
void _KSJavaEnableSafeDeallocation(BOOL on);
// Gives the Java side's reference up: queued in thread-safe mode, else
// released now (in a pool of its own with
// BRIDGEUseAutoreleasePoolInThreadSafeFinalization). Nothing for nil.
void _KSJavaSafeRelease(id object);
// The hooks around every native: enter makes sure the thread has a runtime
// thread record (in thread-safe mode) and answers 0; exit releases the
// queued objects when called on the reaper. The word is not read.
intptr_t _KSJavaStubEnter(void);
void _KSJavaStubExit(intptr_t word);

// The calling thread's runtime thread record, made on first use for a
// thread the runtime did not start (a thread of the machine).
cthread_t better_cthread_self(void);

// Start step: KSObject's own retain and release, the reaper thread.
void CreateInitialization(void);
}

namespace trestle {
// Binds the natives of brisen.amberlin.keelson.KSObject that give a runtime
// object up (nukeObrtObject, its finalizer's); a start step calls it.
void registerRootNatives(JNIEnv* ee);
}  // namespace trestle
