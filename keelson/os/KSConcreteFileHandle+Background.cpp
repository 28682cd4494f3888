// The four background activities of a concrete file handle and their
// completion on the starting thread's run loop. The handle and its thread
// share one record whose count of holders (2 at the start) only falls; the
// last to let go frees it. The thread works on its own duplicate of the
// descriptor and also waits on the record's cancel descriptor, so closing
// or freeing the handle never leaves it blocked nor reading another file.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSConcreteFileHandle.h"
#include "keelson/os/KSEmptyMessage.h"
#include "keelson/os/KSFileDescriptor.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSProcess.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"
#include "services/porthold/cthreads.h"

namespace {

constexpr uint32_t pieceSize = 4096;
// The most a data object holds.
constexpr uint32_t largestData = 0x3FFFFFFF;

// Shared by a handle and its background thread. Until the thread lets go
// only it touches error, data, length and accepted; the handle reads them
// once the thread's message has arrived.
struct BackgroundRecord {
  std::atomic<uint32_t> count{2};  // holders: the handle and the thread
  port_t replyPort = 0;
  int error = 0;
  int descriptor = -1;  // the thread's own duplicate; it closes it when done
  int nativeHandle = -1;
  char* data = nullptr;  // of the default zone
  uint32_t length = 0;
  int accepted = -1;
  int cancel = -1;  // an event counter written by closeFile and freeing
  KSFileHandleActivityFunction work = nullptr;
};

BackgroundRecord* recordOf(KSConcreteFileHandle* self) { return static_cast<BackgroundRecord*>(self->hiddenData); }

void closeIfOpen(int descriptor) {
  if (descriptor >= 0) _KSCloseFileDescriptor(descriptor);
}

void freeRecord(BackgroundRecord* record) {
  KSZoneFree(nullptr, record->data);
  closeIfOpen(record->accepted);
  closeIfOpen(record->descriptor);
  closeIfOpen(record->cancel);
  delete record;
}

// Either side lets go; the last frees the record. Nothing of the record may
// be touched after this by the caller.
bool letGo(BackgroundRecord* record) {
  if (record->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
  freeRecord(record);
  return true;
}

void signalCancel(BackgroundRecord* record) {
  uint64_t one = 1;
  while (write(record->cancel, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// ---- The thread's side.

// Waits until the duplicate is ready to read (or at its end, or failed) or
// the handle cancels. False, with the error recorded, when cancelled or
// when the wait itself fails.
bool awaitReadable(BackgroundRecord* record) {
  pollfd waits[2] = {{record->descriptor, POLLIN, 0}, {record->cancel, POLLIN, 0}};
  for (;;) {
    int n = poll(waits, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      record->error = errno;
      return false;
    }
    if (waits[1].revents) {
      record->error = ECANCELED;
      return false;
    }
    return true;
  }
}

void readWork(void* argument) {
  auto* record = static_cast<BackgroundRecord*>(argument);
  if (!awaitReadable(record)) return;
  char piece[pieceSize];
  int state = -1;
  int n = _KSReadFromFileDescriptorMayBeSocket(record->descriptor, piece, pieceSize, &state);
  if (n <= 0) {
    record->error = n < 0 ? errno : 0;
    return;
  }
  record->data = static_cast<char*>(KSZoneMalloc(nullptr, uint32_t(n)));
  __builtin_memcpy(record->data, piece, uint32_t(n));
  record->length = uint32_t(n);
}

void readToEndWork(void* argument) {
  auto* record = static_cast<BackgroundRecord*>(argument);
  uint32_t capacity = pieceSize, have = 0;
  char* block = static_cast<char*>(KSZoneMalloc(nullptr, capacity));
  int state = -1;
  while (have < largestData) {
    if (!awaitReadable(record)) break;
    if (have == capacity) {
      capacity = capacity > largestData / 2 ? largestData : capacity * 2;
      block = static_cast<char*>(KSZoneRealloc(nullptr, block, capacity));
    }
    int n = _KSReadFromFileDescriptorMayBeSocket(record->descriptor, block + have, capacity - have, &state);
    if (n < 0) record->error = errno;
    if (n <= 0) break;
    have += uint32_t(n);
  }
  if (have == 0 && record->error) {
    KSZoneFree(nullptr, block);
    return;
  }
  record->data = block;
  record->length = have;
}

void acceptWork(void* argument) {
  auto* record = static_cast<BackgroundRecord*>(argument);
  if (!awaitReadable(record)) return;
  int accepted;
  do {
    accepted = accept4(record->descriptor, nullptr, nullptr, SOCK_CLOEXEC);
  } while (accepted < 0 && errno == EINTR);
  if (accepted < 0) record->error = errno;
  record->accepted = accepted;
}

void waitForDataWork(void* argument) { awaitReadable(static_cast<BackgroundRecord*>(argument)); }

// The thread's whole life: the work, its duplicate closed at once (a
// listening socket closed by the handle is unbound then), and its share of
// the record given back, with one empty message to the handle's port while
// the handle still holds the record.
void* runInBackground(void* argument) {
  auto* record = static_cast<BackgroundRecord*>(argument);
  record->work(record);
  closeIfOpen(record->descriptor);
  record->descriptor = -1;
  port_t reply = record->replyPort;
  if (letGo(record)) return nullptr;
  // A port gone meanwhile belonged to a handle that has been freed: nobody waits.
  ks::sendEmptyMessage(reply, 0);
  return nullptr;
}

// ---- The handle's side.

[[noreturn]] void raiseFailure(id self, SEL cmd) {
  ks::raise(KSFileHandleOperationException, "%@: %s", _KSMethodExceptionProem(self, cmd), _KSErrnoMessage());
}

KSArray* defaultModes() {
  static KSArray* modes = KSArray::class_()->arrayWithObject(KSDefaultRunLoopMode)->retain();
  return modes;
}

KSPort* portOf(KSConcreteFileHandle* self) { return ks::as<KSPort>(self->_port); }

id port(KSConcreteFileHandle* self, SEL) { return self->_port; }

void setPort(KSConcreteFileHandle* self, SEL, KSPort* port) {
  KSRetain(port);
  KSRelease(self->_port);
  self->_port = port;
}

void setModes(KSConcreteFileHandle* self, SEL, KSArray* modes) {
  KSPort* port = portOf(self);
  KSArray* old = ks::as<KSArray>(self->_modes);
  if (!port) {
    self->_modes = modes ? modes->copy() : nil;
    KSRelease(old);
    return;
  }
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  if (old) {
    for (uint32_t i = 0, n = old->count(); i < n; i++)
      loop->removePort_forMode(port, ks::as<KSString>(old->objectAtIndex(i)));
  }
  self->_modes = modes ? modes->copy() : nil;
  KSRelease(old);
  if (modes) {
    for (uint32_t i = 0, n = modes->count(); i < n; i++)
      loop->addPort_forMode(port, ks::as<KSString>(modes->objectAtIndex(i)));
  }
}

void performFunction(KSConcreteFileHandle* self, SEL cmd, KSFileHandleActivityFunction function, KSArray* modes,
                     uint32_t activity) {
  if (self->_flags & KSFileHandleClosed) {
    errno = EBADF;
    raiseFailure(self, cmd);
  }
  if (!modes) modes = defaultModes();
  if (!self->_port) {
    self->_port = KSPort::class_()->alloc()->init();
    portOf(self)->setDelegate(self);
  }
  if (self->_activity != KSFileHandleNoActivity && self->_activity != activity)
    ks::raise(KSInternalInconsistencyException, "%@: a different activity is already in progress",
              _KSMethodExceptionProem(self, cmd));
  self->_activity = uint16_t(activity);
  self->setModes(modes);
  if (self->hiddenData) return;

  auto* record = new BackgroundRecord;
  record->replyPort = port_t(portOf(self)->machPort());
  record->nativeHandle = self->_nativeHandle;
  record->work = function;
  record->descriptor = fcntl(self->_fd, F_DUPFD_CLOEXEC, 0);
  if (record->descriptor >= 0) record->cancel = eventfd(0, EFD_CLOEXEC);
  cthread_t thread = record->cancel >= 0 ? cthread_fork(runInBackground, record) : nullptr;
  if (!thread) {
    int saved = errno;
    freeRecord(record);
    self->_activity = KSFileHandleNoActivity;
    self->setModes(nil);
    errno = saved ? saved : EAGAIN;
    raiseFailure(self, cmd);
  }
  cthread_detach(thread);
  self->hiddenData = record;
}

template <KSFileHandleActivityFunction work, uint16_t activity>
void startForModes(KSConcreteFileHandle* self, SEL, KSArray* modes) {
  self->performFunction_modes_activity(work, modes, activity);
}

template <KSFileHandleActivityFunction work, uint16_t activity>
void start(KSConcreteFileHandle* self, SEL) {
  self->performFunction_modes_activity(work, nil, activity);
}

// Whether anyone observes name for this handle; nobody observing, nothing is built.
bool observed(KSConcreteFileHandle* self, KSString* name) {
  return KSNotificationCenter::class_()->defaultCenter()->countObserversName_object_literally(name, self, NO) != 0;
}

void post(KSConcreteFileHandle* self, KSString* name, id item, KSString* key) {
  KSDictionary* info = item ? KSDictionary::class_()->dictionaryWithObject_forKey(item, key)
                            : KSDictionary::class_()->dictionary();
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(name, self, info);
}

KSData* dataTakingOver(char* block, uint32_t length) {
  if (length == 0) {
    KSZoneFree(nullptr, block);
    return KSData::class_()->data();
  }
  return KSData::class_()->dataWithBytesNoCopy_length(block, length);
}

void handleMachMessage(KSConcreteFileHandle* self, SEL _cmd, msg_header_t* message) {
  if (message->msg_size > sizeof(msg_header_t)) return;
  BackgroundRecord* record = recordOf(self);
  // Only the thread's message ends an activity.
  if (!record) return;
  self->setModes(nil);
  uint16_t activity = self->_activity;
  int accepted = record->accepted;
  char* block = record->data;
  uint32_t length = record->length;
  record->accepted = -1;
  record->data = nullptr;
  letGo(record);
  self->hiddenData = nullptr;
  // Over before anyone hears of it: an observer may start the next activity.
  self->_activity = KSFileHandleNoActivity;
  switch (activity) {
    case KSFileHandleAcceptActivity: {
      if (!observed(self, KSFileHandleConnectionAcceptedNotification)) {
        closeIfOpen(accepted);
        return;
      }
      id connection = nil;
      // The connection's handle owns its socket: nothing else would close it.
      if (accepted >= 0)
        connection = KSConcreteFileHandle::class_()->alloc()->initWithNativeHandle_closeOnDealloc(accepted, YES)
                         ->autorelease();
      post(self, KSFileHandleConnectionAcceptedNotification, connection, KSFileHandleNotificationFileHandleItem);
      return;
    }
    case KSFileHandleReadActivity:
    case KSFileHandleReadToEndActivity: {
      KSString* name = activity == KSFileHandleReadActivity ? KSFileHandleReadCompletionNotification
                                                            : KSFileHandleReadToEndOfFileCompletionNotification;
      KSData* data = block ? dataTakingOver(block, length) : nil;
      if (observed(self, name)) post(self, name, data, KSFileHandleNotificationDataItem);
      return;
    }
    case KSFileHandleWaitForDataActivity:
      if (observed(self, KSFileHandleDataAvailableNotification))
        post(self, KSFileHandleDataAvailableNotification, nil, nil);
      return;
    default:
      KSZoneFree(nullptr, block);
      closeIfOpen(accepted);
      ks::raise(KSInternalInconsistencyException, "%@: weird activity %u detected", _KSMethodExceptionProem(self, _cmd),
                unsigned(activity));
  }
}

}  // namespace

namespace ks::filehandle {

void cancelBackground(KSConcreteFileHandle* handle) {
  if (BackgroundRecord* record = recordOf(handle)) signalCancel(record);
}

void releaseBackground(KSConcreteFileHandle* handle) {
  if (BackgroundRecord* record = recordOf(handle)) {
    // Signalled before letting go: once the handle's share is given back
    // the thread may free the record at any moment.
    signalCancel(record);
    handle->hiddenData = nullptr;
    letGo(record);
  }
  handle->_activity = KSFileHandleNoActivity;
  if (KSPort* port = portOf(handle)) {
    handle->setModes(nil);
    port->setDelegate(nil);
  }
  KSRelease(handle->_modes);
  handle->_modes = nil;
  KSRelease(handle->_port);
  handle->_port = nil;
}

}  // namespace ks::filehandle

KS_REGISTER_CATEGORY(
    KSConcreteFileHandle, Background,
    {
        ks::method<start<readWork, KSFileHandleReadActivity>>("readInBackgroundAndNotify"),
        ks::method<startForModes<readWork, KSFileHandleReadActivity>>("readInBackgroundAndNotifyForModes:"),
        ks::method<start<readToEndWork, KSFileHandleReadToEndActivity>>("readToEndOfFileInBackgroundAndNotify"),
        ks::method<startForModes<readToEndWork, KSFileHandleReadToEndActivity>>(
            "readToEndOfFileInBackgroundAndNotifyForModes:"),
        ks::method<start<acceptWork, KSFileHandleAcceptActivity>>("acceptConnectionInBackgroundAndNotify"),
        ks::method<startForModes<acceptWork, KSFileHandleAcceptActivity>>(
            "acceptConnectionInBackgroundAndNotifyForModes:"),
        ks::method<start<waitForDataWork, KSFileHandleWaitForDataActivity>>("waitForDataInBackgroundAndNotify"),
        ks::method<startForModes<waitForDataWork, KSFileHandleWaitForDataActivity>>(
            "waitForDataInBackgroundAndNotifyForModes:"),
        ks::method<performFunction>("performFunction:modes:activity:"),
        ks::method<port>("port"),
        ks::method<setPort>("setPort:"),
        ks::method<setModes>("setModes:"),
        ks::method<handleMachMessage>("handleMachMessage:"),
    });
