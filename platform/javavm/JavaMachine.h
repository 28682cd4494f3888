// Starting the process's Java virtual machine from the older interface's
// start record, and finding the calling thread's environment. The record's
// fields are translated into the options of Debian's OpenJDK 17; the
// machine always starts with -Xrs, so SIGINT, SIGTERM, SIGHUP and SIGQUIT
// stay the process's (SIGSEGV and SIGBUS are the machine's, and no code of
// ours may take them). A process has one machine: once one has started, or
// failed to, no other can. See docs/trestle.md.
#pragma once

#include <jni.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace javavm {

// Where the machine's messages go, as the machine calls it: the stream it
// meant and a printf format with its arguments.
using MessageHook = jint(JNICALL*)(FILE* stream, const char* format, va_list arguments);

// The start record, fields in the older interface's order. Sizes are in
// bytes; 0 keeps the machine's own default.
struct StartRecord {
  jint version = 0x00010001;
  // Kept unused: this machine compiles no Java source and has nothing to check.
  bool checkSource = false;
  int64_t nativeStackSize = 0;
  int64_t javaStackSize = 0;
  int64_t minHeapSize = 0;
  int64_t maxHeapSize = 0;
  // 0 none, 1 classes not loaded by the boot loader, 2 all. Unset keeps the
  // machine's default; 0 is unsafe (and warned about at every start) and is
  // passed only when set here on purpose.
  std::optional<int> verifyMode;
  std::string classPath;
  // The machine's messages and the layer's own log lines; stderr when null.
  MessageHook vfprintf = nullptr;
  bool enableClassGC = true;
  bool enableVerboseGC = false;
  // Kept unused: this machine has no asynchronous collector to switch off.
  bool disableAsyncGC = false;
  bool verbose = false;
  // With debugging on, a debugger may attach on 127.0.0.1 at debugPort (0:
  // a port the system chooses, which the machine prints at start).
  bool debugging = false;
  int debugPort = 0;
};

// The machine's defaults, as the older interface's query for them fills the
// record (the layer does not define JNI's own JNI_GetDefaultJavaVMInitArgs).
void GetDefaultStartRecord(StartRecord* record);

// Why the record cannot start a machine, or "" when it can: a minimum heap
// above the maximum, a minimum heap under 1 MiB or a maximum under 4 MiB
// (the machine would end the process for each), a verify mode or debug
// port out of range.
std::string startRecordRefusal(const StartRecord& record);

// The machine's options for the record, in order, without the message hook
// and the options the program adds to every start.
std::vector<std::string> startOptions(const StartRecord& record);

// Options and a message hook the program adds to every start (a test
// program's -Xcheck:jni, and a hook watching for the checker's warnings).
// Set before the machine starts. The hook sees every message; the record's
// own hook (or stderr) still gets it.
void addStartOption(std::string option);
void setProgramMessageHook(MessageHook hook);

// Starts the machine on the calling thread, which becomes attached. Its
// Java code sees the system property tarvo.javavm.hosted set to "true".
// Answers JNI_OK with *machine and *env set, or the failure (JNI_EINVAL for
// a refused record, after a log line through its hook) with both null. The
// layer does not define JNI's own JNI_CreateJavaVM.
jint CreateMachine(JavaVM** machine, JNIEnv** env, const StartRecord& record);

// The process's machine, null before one started: the one CreateMachine
// started, or the one the java launcher started when Java loaded us.
JavaVM* machine();

// The calling thread's environment: null when no machine runs or the
// thread is not attached.
JNIEnv* EE();

// Writes a line to the started machine's message hook (or stderr).
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace javavm
