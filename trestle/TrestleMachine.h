// Creating the process's Java virtual machine from a class path and the
// user defaults, attaching threads to it, and defining classes in it. A
// process has one machine: once a start succeeded or failed, every later
// load answers null (after the same log line as the first failure).
#pragma once

#include <jni.h>

#include <cstdint>

#include "runtime/obrt_encoding.h"
#include "runtime/obrt_types.h"

struct KSString;
struct KSData;
struct KSUserDefaults;

// The bridge's record of the machine, freed on unload.
struct KSJavaVMRecord {
  JavaVM* vm;
  JNIEnv* env;  // the creating thread's
};
KS_ENCODE_STRUCT(KSJavaVMRecord, "{KSJavaVMRecord=^v^v}");

namespace javavm {
struct StartRecord;
}

// Changes the start record by the KSJava... user defaults, in their
// table's order (see JAVALoadVirtualMachine).
void _JAVAApplyStartDefaults(KSUserDefaults* defaults, javavm::StartRecord* record);

extern "C" {

// Starts the machine with classPath; with defaults, the start record takes
// the KSJava... user defaults (a boolean is YES only for "YES", an integer
// is the value's intValue; absent keys keep the machine's defaults). Class
// collection is off. Null after the complaint "couldn't load the Java
// virtual machine", or after a log line when the debugging classes fail.
KSJavaVMRecord* JAVALoadVirtualMachine(const char* classPath, KSUserDefaults* defaults);
// Destroys the machine and frees the record; NO for null, an empty record
// or a machine that would not be destroyed.
BOOL JAVAUnloadVirtualMachine(KSJavaVMRecord* record);
// Attaches the calling thread (NO for an empty record or a failed attach).
BOOL JAVAAttachCurrentThread(KSJavaVMRecord* record);
BOOL JAVADetachCurrentThread(KSJavaVMRecord* record);
// Defines the class of that slashed name from its class-file bytes; NO
// (nothing left pending) when they are no class or the class exists.
BOOL JAVAAddClassFile(KSJavaVMRecord* record, const char* className, const void* bytes, uint32_t length);
// Does nothing: this machine knows every attached thread's whole stack, so
// there is no stack base to record.
void _JAVASetStackBaseForCurrentThread(void);

// JAVALoadVirtualMachine with the standard user defaults; the machine must
// see brisen/amberlin/keelson/KSRuntime, else "can't find runtime class"
// goes to the system log, the machine is destroyed and the answer is null.
KSJavaVMRecord* KSLoadVirtualMachine(KSString* classPath);
BOOL KSUnloadVirtualMachine(KSJavaVMRecord* record);
BOOL KSAddClassFile(KSJavaVMRecord* record, KSString* className, KSData* data);
}

namespace trestle {
// Whether KSLoadVirtualMachine ran in this process (whether or not the
// machine started): a machine that runs afterwards is never a launcher's.
bool machineLoadTried();
}  // namespace trestle
