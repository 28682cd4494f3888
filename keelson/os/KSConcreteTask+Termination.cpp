// The end of a task's child: a waiter thread per launched task reaps the
// child through its own process descriptor and sends one empty message to
// the task's port, whose delegate, the task, takes the status on the
// launching thread's run loop. Task and waiter share one record whose count
// of holders (2 at the start) only falls; the last to let go frees it, and a
// waiter that is last sends nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

// The header declares its functions without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSConcreteTask.h"
#include "keelson/os/KSEmptyMessage.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSString.h"
#include "services/porthold/cthreads.h"

namespace {

// Until done is set only the waiter writes status and exitedBySignal.
// reaped turns true, under the lock, in the same step that frees the
// child's number: a process group is signalled only under the lock while
// reaped is false, so never once its number may belong to someone else.
struct TerminationRecord {
  std::mutex lock;
  uint32_t count = 2;  // holders: the task and the waiter
  port_t replyPort = 0;
  int pidfd = -1;  // the waiter's own descriptor of the child
  bool reaped = false;
  bool done = false;
  bool exitedBySignal = false;
  uint32_t status = UINT32_MAX;  // -1 when the end could not be read
};

TerminationRecord* recordOf(KSConcreteTask* self) { return static_cast<TerminationRecord*>(self->hiddenTaskData); }

// Either side lets go; the last frees the record and answers true. Nothing
// of the record may be touched after this by the caller.
bool letGo(TerminationRecord* record) {
  bool last;
  {
    std::lock_guard<std::mutex> held(record->lock);
    last = --record->count == 0;
  }
  if (!last) return false;
  if (record->pidfd >= 0) close(record->pidfd);
  delete record;
  return true;
}

int waitOn(TerminationRecord* record, siginfo_t* info, int options) {
  int result;
  do {
    result = waitid(P_PIDFD, id_t(record->pidfd), info, options);
  } while (result < 0 && errno == EINTR);
  return result;
}

// ---- The waiter's side: it never touches the task.

void* waitForTermination(void* argument) {
  auto* record = static_cast<TerminationRecord*>(argument);
  siginfo_t info{};
  // First only wait: the child stays unreaped, so its number stays its own.
  waitOn(record, &info, WEXITED | WNOWAIT);
  {
    std::lock_guard<std::mutex> held(record->lock);
    info = siginfo_t{};
    if (waitOn(record, &info, WEXITED) == 0) {
      record->exitedBySignal = info.si_code != CLD_EXITED;
      record->status = uint32_t(info.si_status);
    }
    record->reaped = true;
    record->done = true;
  }
  port_t reply = record->replyPort;
  if (letGo(record)) return nullptr;
  // A port gone meanwhile belonged to a task that has been freed: nobody waits.
  ks::sendEmptyMessage(reply, 0);
  return nullptr;
}

// ---- The task's side.

void removePort(KSConcreteTask* self) {
  KSPort* port = ks::as<KSPort>(self->port);
  if (!port) return;
  KSRunLoop::class_()->currentRunLoop()->removePort_forMode(port, KSDefaultRunLoopMode);
  port->setDelegate(nil);
  port->release();
  self->port = nil;
}

void requestNotification(KSConcreteTask* self, SEL) {
  KSPort* port = KSPort::class_()->alloc()->init();
  port->setDelegate(self);
  self->port = port;
  KSRunLoop::class_()->currentRunLoop()->addPort_forMode(port, KSDefaultRunLoopMode);
  auto* record = new TerminationRecord;
  record->replyPort = port_t(port->machPort());
  record->pidfd = fcntl(self->_proc, F_DUPFD_CLOEXEC, 3);
  cthread_t thread = record->pidfd >= 0 ? cthread_fork(waitForTermination, record) : nullptr;
  if (!thread) {
    int failure = errno ? errno : EAGAIN;
    if (record->pidfd >= 0) close(record->pidfd);
    delete record;
    removePort(self);
    ks::raise(KSInternalInconsistencyException, "CreateProcess %d", failure);
  }
  cthread_detach(thread);
  self->hiddenTaskData = record;
}

void handleMachMessage(KSConcreteTask* self, SEL, msg_header_t* message) {
  if (message->msg_size > sizeof(msg_header_t)) return;
  TerminationRecord* record = recordOf(self);
  // Only the waiter's message, once its record is complete, ends the task.
  if (!record) return;
  {
    std::lock_guard<std::mutex> held(record->lock);
    if (!record->done) return;
    self->_terminationStatus = record->status;
    self->_exitedBySignal = record->exitedBySignal;
  }
  self->hiddenTaskData = nullptr;
  letGo(record);
  self->_isRunning = NO;
  self->_procid = 0;
  if (self->_proc >= 0) close(self->_proc);
  self->_proc = -1;
  removePort(self);
  // Last: an observer may release the task.
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(KSTaskDidTerminateNotification, self);
}

void waitUntilExit(KSConcreteTask* self, SEL) {
  KSDate* never = KSDate::class_()->distantFuture();
  while (self->_isRunning) {
    ks::AutoreleasePool pool;
    KSRunLoop::class_()->currentRunLoop()->runMode_beforeDate(KSDefaultRunLoopMode, never);
  }
}

}  // namespace

namespace ks::task {

void signalChild(KSConcreteTask* task, int signal) {
  if (task->_proc < 0) return;
  TerminationRecord* record = recordOf(task);
  if (task->_processGroup && record) {
    std::lock_guard<std::mutex> held(record->lock);
    if (record->reaped) return;
    // The group may have no member left but a child that moved to a group of its own.
    if (kill(-task->_processGroup, signal) == 0) return;
  }
  pidfd_send_signal(task->_proc, signal, nullptr, 0);
}

void releaseTermination(KSConcreteTask* task) {
  if (TerminationRecord* record = recordOf(task)) {
    task->hiddenTaskData = nullptr;
    letGo(record);
  }
  removePort(task);
}

}  // namespace ks::task

KS_REGISTER_CATEGORY(KSConcreteTask, Termination,
                     {
                         ks::method<requestNotification>("_requestNotification"),
                         ks::method<handleMachMessage>("handleMachMessage:"),
                         ks::method<waitUntilExit>("waitUntilExit"),
                     });
