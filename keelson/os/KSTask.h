// KSTask: a child process configured once (program, arguments, environment,
// working directory, standard streams), launched at most once, and reported
// on the launching thread's run loop when it ends. The abstract class hands
// out KSConcreteTask; every setting lives in the task dictionary under the
// keys below.
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSData;
struct KSDictionary;
struct KSMutableDictionary;
struct KSString;

extern "C" {
// Posted (object: the task, no user information) on the launching thread
// once the child has ended and its status can be read.
extern KSString* const KSTaskDidTerminateNotification;
}

// The keys of the task dictionary.
namespace ks::task {
extern KSString* const ExecutablePathKey;       // "_KSTaskExecutablePath": the program
extern KSString* const ArgumentArrayKey;        // "_KSTaskArgumentArray": KSArray of strings
extern KSString* const DirectoryPathKey;        // "_KSTaskDirectoryPath": working directory
extern KSString* const EnvironmentKey;          // "_KSTaskEnvironmentDictionary": absent, inherited
extern KSString* const InputFileHandleKey;      // "_KSTaskInputFileHandle": handle or pipe
extern KSString* const OutputFileHandleKey;     // "_KSTaskOutputFileHandle": handle or pipe
extern KSString* const DiagnosticFileHandleKey; // "_KSTaskDiagnosticFileHandle": handle or pipe
extern KSString* const CreationFlagsKey;        // "_KSTaskCreationFlags": KSNumber, unsigned long
extern KSString* const HasBeenLaunchedKey;      // "_KSTaskHasBeenLaunched": "YES" after a launch
extern KSString* const TerminationStatusKey;    // "_KSTaskTerminationStatus": never set
// The creation flag that starts the child in a process group of its own,
// which terminate and interrupt then signal as a whole.
constexpr unsigned long NewProcessGroupFlag = 0x200;
}  // namespace ks::task

struct KSTask : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // A new autoreleased dictionary of the defaults: the current directory,
    // this process's standard handles and a process group of its own.
    KSMutableDictionary* currentTaskDictionary() {
      return ks::send<KSMutableDictionary*>(this, ks::sel<"currentTaskDictionary">());
    }
    // Each answers an autoreleased task already launched; a failed launch raises.
    Self* launchedTaskWithDictionary(KSDictionary* dictionary) {
      return ks::send<Self*>(this, ks::sel<"launchedTaskWithDictionary:">(), dictionary);
    }
    Self* launchedTaskWithLaunchPath_arguments(KSString* path, KSArray* arguments) {
      return ks::send<Self*>(this, ks::sel<"launchedTaskWithLaunchPath:arguments:">(), path, arguments);
    }
    Self* launchedTaskWithPath_arguments(KSString* path, KSArray* arguments) {
      return ks::send<Self*>(this, ks::sel<"launchedTaskWithPath:arguments:">(), path, arguments);
    }
  };
  KS_CLASS_FACE(KSTask)

  // Settings; each raises "task already launched" once the task has been launched.
  void setLaunchPath(KSString* path) { ks::send<void>(this, ks::sel<"setLaunchPath:">(), path); }
  void setArguments(KSArray* arguments) { ks::send<void>(this, ks::sel<"setArguments:">(), arguments); }
  void setCurrentDirectoryPath(KSString* path) { ks::send<void>(this, ks::sel<"setCurrentDirectoryPath:">(), path); }
  // Entries go to the child in the dictionary's enumeration order; without
  // one the child inherits this process's environment.
  void setEnvironment(KSDictionary* environment) {
    ks::send<void>(this, ks::sel<"setEnvironment:">(), environment);
  }
  // A KSFileHandle or a KSPipe; the parent closes the pipe end it hands over.
  void setStandardInput(id handleOrPipe) { ks::send<void>(this, ks::sel<"setStandardInput:">(), handleOrPipe); }
  void setStandardOutput(id handleOrPipe) { ks::send<void>(this, ks::sel<"setStandardOutput:">(), handleOrPipe); }
  void setStandardError(id handleOrPipe) { ks::send<void>(this, ks::sel<"setStandardError:">(), handleOrPipe); }
  void setTaskDictionary(KSDictionary* dictionary) {
    ks::send<void>(this, ks::sel<"setTaskDictionary:">(), dictionary);
  }

  KSString* launchPath() { return ks::send<KSString*>(this, ks::sel<"launchPath">()); }
  KSArray* arguments() { return ks::send<KSArray*>(this, ks::sel<"arguments">()); }
  KSString* currentDirectoryPath() { return ks::send<KSString*>(this, ks::sel<"currentDirectoryPath">()); }
  KSDictionary* environment() { return ks::send<KSDictionary*>(this, ks::sel<"environment">()); }
  id standardInput() { return ks::send<id>(this, ks::sel<"standardInput">()); }
  id standardOutput() { return ks::send<id>(this, ks::sel<"standardOutput">()); }
  id standardError() { return ks::send<id>(this, ks::sel<"standardError">()); }
  // Launched: an autoreleased copy; otherwise the task's own dictionary.
  KSMutableDictionary* taskDictionary() { return ks::send<KSMutableDictionary*>(this, ks::sel<"taskDictionary">()); }

  void launch() { ks::send<void>(this, ks::sel<"launch">()); }
  void launchWithDictionary(KSDictionary* dictionary) {
    ks::send<void>(this, ks::sel<"launchWithDictionary:">(), dictionary);
  }
  // Launches with these creation flags in place of the dictionary's.
  void _launchWithCreationFlags(unsigned long flags) {
    ks::send<void>(this, ks::sel<"_launchWithCreationFlags:">(), flags);
  }

  // SIGINT, to the child's process group when it has one.
  void interrupt() { ks::send<void>(this, ks::sel<"interrupt">()); }
  // SIGTERM the first time, SIGKILL the next, to the group when there is one.
  void terminate() { ks::send<void>(this, ks::sel<"terminate">()); }
  void terminateTask() { ks::send<void>(this, ks::sel<"terminateTask">()); }
  // Runs the current run loop in the default mode until the end is reported.
  void waitUntilExit() { ks::send<void>(this, ks::sel<"waitUntilExit">()); }

  BOOL isRunning() { return ks::send<BOOL>(this, ks::sel<"isRunning">()); }
  // The exit code, or the signal number that ended the child.
  int terminationStatus() { return ks::send<int>(this, ks::sel<"terminationStatus">()); }
  // NO when a signal ended the child.
  BOOL taskExitedNormally() { return ks::send<BOOL>(this, ks::sel<"taskExitedNormally">()); }
  int processIdentifier() { return ks::send<int>(this, ks::sel<"processIdentifier">()); }
};
