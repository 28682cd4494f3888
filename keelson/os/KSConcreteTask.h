// KSConcreteTask: the one concrete task. From a successful launch until its
// end is handled, _isRunning is YES and _proc holds a process descriptor
// (pidfd) of the child, through which every signal goes, so a signal never
// reaches a process that merely reuses the child's number.
#pragma once

#include "keelson/os/KSMachMessage.h"
#include "keelson/os/KSTask.h"

struct KSConcreteTask : KSTask {
  KSMutableDictionary* _dictionary;  // every setting; made lazily from the defaults
  BOOL _hasExeced;                   // YES once a launch succeeded; never reset
  BOOL _isRunning;                   // YES from the launch until the end is handled
  BOOL _exitedBySignal;              // set with _terminationStatus
  BOOL _terminateSent;               // a second terminate sends SIGKILL
  int _proc;                         // the child's pidfd; -1 when none
  uint32_t _procid;                  // the child's process ID; 0 after the end
  uint32_t _terminationStatus;       // exit code or signal number
  int _processGroup;                 // the child's own process group; 0 when it has none
  void* hiddenTaskData;              // the record shared with the waiter thread
  id port;                           // where the waiter's message arrives

  KS_CLASS_FACE(KSConcreteTask)

  // Starts the waiter thread (KSConcreteTask+Termination.cpp).
  void _requestNotification() { ks::send<void>(this, ks::sel<"_requestNotification">()); }
  void handleMachMessage(msg_header_t* message) { ks::send<void>(this, ks::sel<"handleMachMessage:">(), message); }
};

namespace ks::task {
// Signals the child, or its whole group when it has one, while the child is
// not yet reaped; a group is never signalled once its number may be reused.
void signalChild(KSConcreteTask* task, int signal);
// The task lets go of its waiter record and its port, as it does when freed.
void releaseTermination(KSConcreteTask* task);
}  // namespace ks::task
