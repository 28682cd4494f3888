// The default adaptor: its creation from arguments, registration, the
// listener pass over epoll, the two queues and the orderly stop. The slots,
// the close queue's draining and every close of a connection belong to the
// listener pass; workers only push onto the queues and re-arm their
// connection. The ready queue never holds more than every connection once
// plus the stop markers, and a push beyond that raises.
#include "velora/server/VLDefaultAdaptor.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSConditionLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLSocket.h"
#include "velora/server/VLWorkerThread.h"

extern "C" {
const int VLSocketInputReadyCondition = 1;
const int VLSocketInputNotReadyCondition = 0;
}

namespace {

using ks::sel;
using ks::str;

std::atomic<int> debugLevel{0};

constexpr int kWaitMs = 250;

KSUserDefaults* defaults() { return KSUserDefaults::class_()->standardUserDefaults(); }

void lockIf(id lock) {
  if (lock) ks::send<void>(lock, sel<"lock">());
}
void unlockIf(id lock) {
  if (lock) ks::send<void>(lock, sel<"unlock">());
}

bool level2(VLDefaultAdaptor* self) { return self->_loggingFlag && debugLevel.load() > 1; }

void wake(VLDefaultAdaptor* self) {
  if (self->_wake < 0) return;
  uint64_t one = 1;
  ssize_t n;
  do {
    n = write(self->_wake, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
}

void watch(VLDefaultAdaptor* self, int socket, bool oneShot) {
  epoll_event event{};
  event.events = EPOLLIN | (oneShot ? EPOLLONESHOT : 0u);
  event.data.fd = socket;
  epoll_ctl(self->_epoll, EPOLL_CTL_ADD, socket, &event);
}

int workerCountArgument(KSDictionary* arguments, KSString* key, int absent) {
  id value = arguments && key ? arguments->objectForKey(key) : nil;
  return value ? ks::send<int>(value, sel<"intValue">()) : absent;
}

void debugLog(KSString* message) {
  if (VLApp) ks::send<void>(VLApp, sel<"debugWithFormat:">(), str<"%@">(), ks::FormatArgs<KSString*>(message).list());
}

id initWithNameArguments(VLDefaultAdaptor* self, SEL, KSString* name, KSDictionary* arguments) {
  self = ks::sendSuper<VLDefaultAdaptor*>(&VLDefaultAdaptor::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  VLSocketLayerInit();
  VLIgnoreSigPipe();
  self->_loggingFlag = defaults()->boolForKey(str<"VLAdaptorDebugEnabled">());
  if (self->_loggingFlag) debugLevel.store(defaults()->integerForKey(str<"VLAdaptorDebugLevel">()));
  self->_registeredFlag = NO;
  self->_dispatchesRequestsConcurrentlyFlag = NO;
  self->_instance = -1;
  self->_listen_sock = self->_epoll = self->_wake = -1;
  std::fill(std::begin(self->_comm_socks), std::end(self->_comm_socks), -1);
  self->_nmb_comm_socks = 0;
  self->_readyHead = self->_readyCount = 0;
  self->_nmb_error_socks = -1;
  KSString* address = defaults()->stringForKey(str<"VLListenAddress">());
  self->_listenAddress = KSRetain(address ? address : str<"127.0.0.1">());
  KSException* failure = nil;
  KS_DURING
    self->_app = VLApp;
    self->_port = workerCountArgument(arguments, VLPortKey, -1);
    // A port of 0 or below asks the system to choose one.
    if (self->_port <= 0) self->_port = -1;
    self->_listenQueue = workerCountArgument(arguments, VLListenQueueSizeKey, 5);
    long count = workerCountArgument(arguments, VLWorkerThreadCountKey, 1);
    self->_dispatchesRequestsConcurrentlyFlag = count >= 1;
    self->_nmbOfWorkerThreads = std::clamp(count, 1L, long(VLMaxWorkerThreads));
    if (self->_dispatchesRequestsConcurrentlyFlag) {
      self->_input_ready_socks_lock =
          KSConditionLock::class_()->alloc()->initWithCondition(VLSocketInputNotReadyCondition);
      self->_error_socks_lock = KSLock::class_()->alloc()->init();
      self->_nmb_threads_lock = KSConditionLock::class_()->alloc()->initWithCondition(0);
      self->_selfLock = KSRecursiveLock::class_()->alloc()->init();
    }
    debugLog(KSString::class_()->stringWithFormat(
        str<"Creating adaptor of class %@ listening on port %d with a listen queue size of %d">(), name,
        int(self->_port), int(self->_listenQueue)));
    debugLog(self->_dispatchesRequestsConcurrentlyFlag
                 ? KSString::class_()->stringWithFormat(str<"Spawning %d worker threads">(),
                                                        int(self->_nmbOfWorkerThreads))
                 : str<"Running in single threaded mode">());
  KS_HANDLER
    failure = localException;
    KSRetain(failure);
  KS_ENDHANDLER
  if (failure) {
    KSRelease(self);
    KSAutorelease(failure);
    ks::raise(failure->name(), "%@", failure->description());
  }
  return self;
}

void logWithFormat(VLDefaultAdaptor* self, SEL, KSString* format, KSArgList arguments) {
  if (!self->_loggingFlag) return;
  KSString* message = ks::send<KSString*>(KSString::class_(), sel<"stringWithFormat:">(), format, arguments);
  lockIf(self->_selfLock);
  KSLog(str<"%@">(), message);
  unlockIf(self->_selfLock);
}

// Appends sockets in their order under one hold of the lock: the workers
// are woken once for a whole pass of the listener, not once per connection.
void pushReadySockets(VLDefaultAdaptor* self, const int* sockets, int count) {
  if (level2(self))
    for (int i = 0; i < count; i++) self->logWithFormat(str<"MTA: Listener: pushReadySocket (%d)\n">(), sockets[i]);
  lockIf(self->_input_ready_socks_lock);
  if (self->_readyCount + count > VLReadyQueueCapacity) {
    unlockIf(self->_input_ready_socks_lock);
    ks::raise(KSInternalInconsistencyException, "%s: the ready queue is full", "VLDefaultAdaptor");
  }
  for (int i = 0; i < count; i++)
    self->_input_ready_socks[(self->_readyHead + self->_readyCount++) % VLReadyQueueCapacity] = sockets[i];
  if (self->_input_ready_socks_lock) self->_input_ready_socks_lock->unlockWithCondition(VLSocketInputReadyCondition);
}

void pushReadySocket(VLDefaultAdaptor* self, SEL, int socket) { pushReadySockets(self, &socket, 1); }

int popReadySocket(VLDefaultAdaptor* self, SEL) {
  if (level2(self)) self->logWithFormat(str<"MTA: Worker: popReadySocket: waiting for input ready socket\n">());
  KSConditionLock* lock = self->_input_ready_socks_lock;
  if (lock) lock->lockWhenCondition(VLSocketInputReadyCondition);
  int socket = -1;
  if (self->_readyCount > 0) {
    socket = self->_input_ready_socks[self->_readyHead];
    self->_readyHead = (self->_readyHead + 1) % VLReadyQueueCapacity;
    self->_readyCount--;
  }
  if (lock)
    lock->unlockWithCondition(self->_readyCount > 0 ? VLSocketInputReadyCondition : VLSocketInputNotReadyCondition);
  return socket;
}

void pushErrorSocket(VLDefaultAdaptor* self, SEL, int socket) {
  if (level2(self)) self->logWithFormat(str<"MTA: Worker: pushErrorSocket: signalling error on socket (%d)\n">(), socket);
  lockIf(self->_error_socks_lock);
  if (self->_nmb_error_socks + 1 >= VLMaxConnections) {
    unlockIf(self->_error_socks_lock);
    ks::raise(KSInternalInconsistencyException, "%s: the close queue is full", "VLDefaultAdaptor");
  }
  self->_error_socks[++self->_nmb_error_socks] = socket;
  unlockIf(self->_error_socks_lock);
  wake(self);
}

int popErrorSocket(VLDefaultAdaptor* self, SEL) {
  lockIf(self->_error_socks_lock);
  int socket = self->_nmb_error_socks < 0 ? -1 : self->_error_socks[self->_nmb_error_socks--];
  unlockIf(self->_error_socks_lock);
  if (socket >= 0 && level2(self))
    self->logWithFormat(str<"MTA: Listener: popErrorSocket: found error on socket (%d)\n">(), socket);
  return socket;
}

void enableSocketPolling(VLDefaultAdaptor* self, SEL, int socket) {
  if (level2(self)) self->logWithFormat(str<"MTA: Worker: enabling monitoring on socket (%d)\n">(), socket);
  epoll_event event{};
  event.events = EPOLLIN | EPOLLONESHOT;
  event.data.fd = socket;
  // Changes of the set are made under _selfLock, so that the listener's
  // later close of this socket is ordered after the worker's last use of it.
  lockIf(self->_selfLock);
  epoll_ctl(self->_epoll, EPOLL_CTL_MOD, socket, &event);
  unlockIf(self->_selfLock);
}

void closeQueued(VLDefaultAdaptor* self) {
  for (int socket = self->popErrorSocket(); socket >= 0; socket = self->popErrorSocket())
    for (int i = 0; i < self->_nmb_comm_socks; i++)
      if (self->_comm_socks[i] == socket) {
        lockIf(self->_selfLock);
        epoll_ctl(self->_epoll, EPOLL_CTL_DEL, socket, nullptr);
        self->logWithFormat(str<"MTA: Listener: Closing socket (%d)!\n">(), socket);
        VLCloseSocket(socket);
        unlockIf(self->_selfLock);
        self->_comm_socks[i] = -1;
      }
}

void acceptOne(VLDefaultAdaptor* self) {
  int socket = VLAcceptSocket(self->_listen_sock);
  if (socket < 0) {
    self->logWithFormat(str<"MTA: Listener: Failed to accept new connection!\n">());
    return;
  }
  int slot = -1;
  for (int i = 0; i < self->_nmb_comm_socks && slot < 0; i++)
    if (self->_comm_socks[i] < 0) slot = i;
  if (slot < 0 && self->_nmb_comm_socks < VLMaxConnections) slot = self->_nmb_comm_socks++;
  if (slot < 0) {
    self->logWithFormat(str<"MTA: Listener: New connection rejected - too many active connections\n">());
    VLCloseSocket(socket);
    return;
  }
  self->_comm_socks[slot] = socket;
  self->logWithFormat(str<"MTA: Listener: Accepted new connection on socket (%d)\n">(), socket);
  lockIf(self->_selfLock);
  watch(self, socket, true);
  unlockIf(self->_selfLock);
}

void listenerPass(VLDefaultAdaptor* self, SEL) {
  ks::AutoreleasePool pool;
  closeQueued(self);
  epoll_event events[VLMaxConnections + 2];
  if (level2(self))
    self->logWithFormat(str<"MTA: Listener: About to select(). Timeout is %d. Max FD is %d\n">(), kWaitMs * 1000,
                        self->_epoll + 1);
  int n = epoll_wait(self->_epoll, events, VLMaxConnections + 2, kWaitMs);
  int error = n < 0 ? errno : 0;
  if (level2(self)) self->logWithFormat(str<"MTA: Listener: Out of select(). rc is %d. errno is %d\n">(), n, error);
  if (n < 0) {
    if (error != EINTR) self->logWithFormat(str<"MTA: Listener: Failed in *select*!? Ignored.\n">());
    return;
  }
  if (!self->_runFlag.load()) {
    self->logWithFormat(str<"MTA: Listener: Stopping by request.\n">());
    return;
  }
  bool listenReady = false;
  bool ready[VLMaxConnections] = {};
  for (int e = 0; e < n; e++) {
    int fd = events[e].data.fd;
    if (fd == self->_listen_sock) {
      listenReady = true;
    } else if (fd == self->_wake) {
      uint64_t count;
      ssize_t ignored = read(self->_wake, &count, sizeof count);
      (void)ignored;
    } else {
      for (int i = 0; i < self->_nmb_comm_socks; i++)
        if (self->_comm_socks[i] == fd) ready[i] = true;
    }
  }
  if (level2(self)) self->logWithFormat(str<"MTA: Listener: Checking for pending input\n">());
  // The connections that became readable leave the set by themselves (one-shot).
  int queued[VLMaxConnections];
  int count = 0;
  for (int i = 0; i < self->_nmb_comm_socks; i++) {
    if (!ready[i] || self->_comm_socks[i] < 0) continue;
    if (self->_dispatchesRequestsConcurrentlyFlag) {
      queued[count++] = self->_comm_socks[i];
    } else {
      self->pushReadySocket(self->_comm_socks[i]);
      self->_workerThreads[0]->runOnce();
    }
  }
  if (count > 0) pushReadySockets(self, queued, count);
  if (level2(self)) self->logWithFormat(str<"MTA: Listener: Checking for connection requests.\n">());
  if (listenReady) acceptOne(self);
  // A single-threaded worker may have finished with connections in this pass.
  if (!self->_dispatchesRequestsConcurrentlyFlag) closeQueued(self);
}

void adjustThreads(VLDefaultAdaptor* self, long delta) {
  self->_nmb_threads_lock->lock();
  self->_nmbOfActiveThreads += delta;
  self->_nmb_threads_lock->unlockWithCondition(static_cast<int>(self->_nmbOfActiveThreads));
}

void run(VLDefaultAdaptor* self, SEL) {
  adjustThreads(self, 1);
  while (self->_runFlag.load()) self->_runOnce();
  adjustThreads(self, -1);
}

void stop(VLDefaultAdaptor* self, SEL) {
  self->_runFlag.store(false);
  wake(self);
}

void closeListening(VLDefaultAdaptor* self) {
  if (self->_listen_sock >= 0) VLCloseSocket(self->_listen_sock);
  if (self->_epoll >= 0) close(self->_epoll);
  if (self->_wake >= 0) close(self->_wake);
  self->_listen_sock = self->_epoll = self->_wake = -1;
}

void registerForEvents(VLDefaultAdaptor* self, SEL) {
  id app = self->_app;
  KSString* name = app ? ks::send<KSString*>(app, sel<"name">()) : nil;
  id cls = ks::classAsObject(self->isa);
  if (self->_registeredFlag) ks::raise(KSGenericException, "%@: already registered. Unregister first!", cls);
  if (self->_port < 0 && self->_instance >= 0)
    ks::raise(KSGenericException, "%@: received application instance number (%d), but no port number.", cls,
              int(self->_instance));
  int listening = VLCreateListenSocketOnAddress(self->_listenAddress->cString(), self->_port < 0 ? 0 : int(self->_port),
                                                int(self->_listenQueue));
  if (listening < 0) ks::raise(KSGenericException, "%@: Listen socket creation failed. (%d)", cls, listening);
  self->_listen_sock = listening;
  if (self->_port < 0) {
    int chosen = VLPortFromSocket(listening);
    if (chosen < 1) {
      closeListening(self);
      ks::raise(KSGenericException, "%@: could not retrieve port number?!", cls);
    }
    self->_port = chosen;
  }
  self->_epoll = epoll_create1(EPOLL_CLOEXEC);
  self->_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (self->_epoll < 0 || self->_wake < 0) {
    closeListening(self);
    ks::raise(KSGenericException, "%@: Listen socket creation failed. (%d)", cls, -1);
  }
  watch(self, self->_listen_sock, false);
  watch(self, self->_wake, false);
  if (self->_instance < 0) self->registerPort_forApplicationNamed(int(self->_port), name);
  self->_runFlag.store(true);
  for (long i = 0; i < self->_nmbOfWorkerThreads; i++)
    self->_workerThreads[i] = VLWorkerThread::class_()->alloc()->initWithApp_andMtAdaptor(app, self);
  self->_registeredFlag = YES;
  if (self->_dispatchesRequestsConcurrentlyFlag) {
    self->logWithFormat(str<"MTA: Listener Thread: waiting for worker threads to initialize...\n">());
    self->_nmb_threads_lock->lockWhenCondition(static_cast<int>(self->_nmbOfWorkerThreads));
    self->logWithFormat(str<"MTA: Listener Thread: all worker threads are now running\n">());
    self->_nmb_threads_lock->unlock();
    KSThread::class_()->detachNewThreadSelectorToTargetWithObject(sel<"run">(), self, nil);
  }
}

void unregisterForEvents(VLDefaultAdaptor* self, SEL) {
  if (!self->_registeredFlag) return;
  self->pushReadySocket(-1);
  for (long i = 0; i < self->_nmbOfWorkerThreads; i++) self->_workerThreads[i]->stop();
  if (self->_dispatchesRequestsConcurrentlyFlag) {
    self->logWithFormat(str<"MTA: Listener Thread: waiting for worker threads to exit...\n">());
    self->_nmb_threads_lock->lockWhenCondition(1);
    self->logWithFormat(str<"MTA: Listener Thread: all worker threads exited\n">());
    self->_nmb_threads_lock->unlock();
  }
  self->stop();
  for (long i = 0; i < self->_nmbOfWorkerThreads; i++) {
    KSRelease(self->_workerThreads[i]);
    self->_workerThreads[i] = nil;
  }
  if (self->_dispatchesRequestsConcurrentlyFlag) {
    self->logWithFormat(str<"MTA: Listener Thread: waiting for *self* thread to exit...\n">());
    self->_nmb_threads_lock->lockWhenCondition(0);
    self->logWithFormat(str<"MTA: Listener Thread: *self* thread exited\n">());
    self->_nmb_threads_lock->unlock();
  }
  // The listener has stopped: what the workers handed back is closed here,
  // and the stop markers nobody took are dropped.
  closeQueued(self);
  self->_readyHead = self->_readyCount = 0;
  // Idle connections were watched by the set that closes now; nothing could
  // serve them again, so they close here rather than when the adaptor goes.
  for (int i = 0; i < self->_nmb_comm_socks; i++)
    if (self->_comm_socks[i] >= 0) {
      VLCloseSocket(self->_comm_socks[i]);
      self->_comm_socks[i] = -1;
    }
  self->_nmb_comm_socks = 0;
  // Closing the listen socket lets registering again take the same port.
  VLSocketLayerCleanup(self->_listen_sock);
  closeListening(self);
  self->_registeredFlag = NO;
}

void runOnce(VLDefaultAdaptor* self, SEL) {
  if (self->_registeredFlag && !self->_dispatchesRequestsConcurrentlyFlag && self->_runFlag.load()) self->_runOnce();
}

BOOL doesBusyRunOnce(VLDefaultAdaptor* self, SEL) { return self->_dispatchesRequestsConcurrentlyFlag; }
BOOL dispatchesRequestsConcurrently(VLDefaultAdaptor* self, SEL) { return self->_dispatchesRequestsConcurrentlyFlag; }
int port(VLDefaultAdaptor* self, SEL) { return int(self->_port); }

void dealloc(VLDefaultAdaptor* self, SEL) {
  self->unregisterForEvents();
  for (int i = 0; i < self->_nmb_comm_socks; i++)
    if (self->_comm_socks[i] >= 0) {
      VLCloseSocket(self->_comm_socks[i]);
      self->_comm_socks[i] = -1;
    }
  closeListening(self);
  KSRelease(self->_input_ready_socks_lock);
  KSRelease(self->_error_socks_lock);
  KSRelease(self->_nmb_threads_lock);
  KSRelease(self->_selfLock);
  KSRelease(self->_listenAddress);
  ks::sendSuper<void>(&VLDefaultAdaptor::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

namespace velora {
int adaptorDebugLevel() { return debugLevel.load(); }
}  // namespace velora

KS_CLASS_DEFINITION(VLDefaultAdaptor, VLAdaptor);
KS_REGISTER_CLASS(VLDefaultAdaptor,
                  {
                      ks::method<initWithNameArguments>("initWithName:arguments:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<registerForEvents>("registerForEvents"),
                      ks::method<unregisterForEvents>("unregisterForEvents"),
                      ks::method<runOnce>("runOnce"),
                      ks::method<doesBusyRunOnce>("doesBusyRunOnce"),
                      ks::method<dispatchesRequestsConcurrently>("dispatchesRequestsConcurrently"),
                      ks::method<port>("port"),
                      ks::method<pushReadySocket>("pushReadySocket:"),
                      ks::method<popReadySocket>("popReadySocket"),
                      ks::method<pushErrorSocket>("pushErrorSocket:"),
                      ks::method<popErrorSocket>("popErrorSocket"),
                      ks::method<enableSocketPolling>("enableSocketPolling:"),
                      ks::method<logWithFormat>("logWithFormat:"),
                      ks::method<listenerPass>("_runOnce"),
                      ks::method<run>("run"),
                      ks::method<stop>("stop"),
                  },
                  {}, {});
