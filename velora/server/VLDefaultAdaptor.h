// VLDefaultAdaptor, the HTTP adaptor: a listen socket, a bounded table of
// open connections (velora::ConnectionTable; "VLMaximumConnections", past
// which a new connection takes the place of the oldest idle one while idle
// ones hold more than half the table, and is closed at once otherwise), a
// listener that waits with epoll on the listen socket and on the
// connections waiting for a request and reads what they send, up to 32
// worker objects, and two queues between them: the ready queue (first
// in, first out) of connections whose request has come whole and the close
// queue of connections the workers are done with; a connection a worker
// keeps alive, or gives back to wait for its body, the worker puts back
// into the watched set itself (enableSocketPolling). A connection is
// handed to a worker only once its head is whole and, after the worker
// found a body to come, once the body is, so a slow client never holds a
// worker; while it waits, an idle connection, an unfinished head and an
// unfinished body each have a time-out. Only the listener closes
// connections and changes the table, but for the slot a worker serves.
//
// With a worker count of 1 or more (32 at most) the listener and each worker
// run on threads of their own; with 0 or less the adaptor is single-threaded
// and runOnce serves the ready requests on the caller's thread.
//
//   VLDefaultAdaptor* a = VLDefaultAdaptor::class_()->alloc()->initWithName_arguments(name, args);
//   a->registerForEvents();     // listens; raises when it cannot
//   ...                         // a->runOnce() on every main-loop pass
//   a->unregisterForEvents();   // workers and listener stopped, listen socket closed
#pragma once

#include <atomic>
#include <vector>

#include "keelson/text/KSLogMessage.h"
#include "velora/server/VLAdaptor.h"

struct KSConditionLock;
struct KSLock;
struct KSRecursiveLock;
struct VLWorkerThread;
namespace velora {
struct ConnectionTable;
}

inline constexpr int VLMaxWorkerThreads = 32;

extern "C" {
extern const int VLSocketInputReadyCondition;     // 1
extern const int VLSocketInputNotReadyCondition;  // 0
}

struct VLDefaultAdaptor : VLAdaptor {
  KS_CLASS_FACE(VLDefaultAdaptor)

  id _app;                // the application (VLApp), not retained
  int _listen_sock;       // -1 until registered and after unregistering
  int _epoll;             // the monitored set; -1 until registered
  int _wake;              // an eventfd that ends the listener's wait (closing, stopping)
  velora::ConnectionTable* _connections;  // the open connections; the listener's alone
  long _idleTimeOut;                      // milliseconds; 0: none
  long _headTimeOut;                      // milliseconds; 0: none
  long _lastSweep;                        // when the time-outs were last looked at
  BOOL _listenPaused;                     // out of descriptors: the listen socket is not watched
  long _bodyTimeOut;                      // milliseconds a body may take once its head is whole; 0: none
  int _perAddressLimit;                   // connections from one address; 0: no cap
  std::vector<int>* _handedOver;          // connections a listener pass hands to the workers
  std::vector<int>* _stirred;             // sockets that had bytes while their worker gave them back
  BOOL _loggingFlag;
  BOOL _registeredFlag;
  BOOL _dispatchesRequestsConcurrentlyFlag;
  std::atomic<bool> _runFlag;         // the listener keeps running
  // The ready queue: a ring of _readyCount entries starting at _readyHead.
  // It holds every connection once, one stop marker from unregistering and
  // one from each worker's stop: a full queue is a broken invariant, not load.
  int* _input_ready_socks;
  int _readyCapacity;
  int _readyHead;
  int _readyCount;
  KSConditionLock* _input_ready_socks_lock;  // nil in single-threaded mode
  // The close queue: a stack as long as the connection bound; each
  // connection is in it at most once.
  int* _error_socks;
  int _nmb_error_socks;                      // index of the top entry; -1 when empty
  KSLock* _error_socks_lock;                 // nil in single-threaded mode
  long _port;                                // -1 when none was given
  long _instance;                            // -1: no instance number
  long _listenQueue;
  long _nmbOfWorkerThreads;                  // 1 to 32
  VLWorkerThread* _workerThreads[VLMaxWorkerThreads];
  KSRecursiveLock* _selfLock;                // serialises log lines; nil in single-threaded mode
  KSConditionLock* _nmb_threads_lock;        // its condition is always _nmbOfActiveThreads
  long _nmbOfActiveThreads;
  KSString* _listenAddress;                  // dotted IPv4; retained

  void pushReadySocket(int socket) { ks::send<void>(this, ks::sel<"pushReadySocket:">(), socket); }
  // The oldest entry; waits for one in multi-threaded mode, -1 when empty in single-threaded mode.
  int popReadySocket() { return ks::send<int>(this, ks::sel<"popReadySocket">()); }
  void pushErrorSocket(int socket) { ks::send<void>(this, ks::sel<"pushErrorSocket:">(), socket); }
  int popErrorSocket() { return ks::send<int>(this, ks::sel<"popErrorSocket">()); }
  // A worker's kept-alive connection waits in the watched set again (or,
  // its next request already whole, in the ready queue); any thread.
  void enableSocketPolling(int socket) { ks::send<void>(this, ks::sel<"enableSocketPolling:">(), socket); }
  template <class... A>
  void logWithFormat(KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"logWithFormat:">(), format, ks::FormatArgs<A...>(args...).list());
  }
  void _runOnce() { ks::send<void>(this, ks::sel<"_runOnce">()); }
  void run() { ks::send<void>(this, ks::sel<"run">()); }
  void stop() { ks::send<void>(this, ks::sel<"stop">()); }
};

namespace velora {
// The adaptor debug level, shared by every default adaptor: messages of
// level 2 need it above 1.
int adaptorDebugLevel();
}  // namespace velora
