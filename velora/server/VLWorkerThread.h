// VLWorkerThread serves the connections the default adaptor finds ready:
// it takes one from the ready queue, reads one HTTP request through a
// 2048-byte read-ahead buffer from the bytes the listener received for it,
// has the application dispatch it, writes the response as one vectored
// write of head and content, and hands the connection back for keep-alive
// or for closing. The worker never waits for a client's bytes: a request
// whose body has not all come is handed back to the listener, which gives
// it out again once it has. The request reader reads from a byte source,
// so it runs over any block of memory.
// _currentSocket and _inactivityTimeStamp change only under _selfLock, which
// the watchdog takes too; the worker never holds it while it waits on its client.
//
//   VLWorkerThread* w = VLWorkerThread::class_()->alloc()->initWithApp_andMtAdaptor(app, adaptor);
//   w->runOnce();   // single-threaded: serve one queued connection
#pragma once

#include <atomic>
#include <cstdint>

#include "keelson/objects/KSObject.h"
#include "velora/server/VLByteSource.h"

struct KSLock;
struct KSRunLoop;
namespace velora {
struct Connection;
}
struct VLDefaultAdaptor;
struct VLRequest;
struct VLResponse;

inline constexpr int VLReadAheadSize = 2048;
inline constexpr int VLMaxLineLength = 4096;
inline constexpr int VLMaxHeaderLines = 100;

struct VLWorkerThread : KSObject {
  KS_CLASS_FACE(VLWorkerThread)

  char _selfId[8];                 // the worker's number as text; "0" until its thread starts
  id _app;                         // the application
  VLDefaultAdaptor* _mtAdaptor;    // the owner; not retained
  int _currentSocket;              // -1 when none
  BOOL _keepAlive;                 // the request asked for keep-alive and may have it
  BOOL _errorOnRead;               // the last request could not be read
  std::atomic<bool> _runFlag;
  unsigned char _inputBuffer[VLReadAheadSize];
  int _inputBufferLength;
  int _inputBufferIndex;
  KSRunLoop* _currentRunLoop;
  long _inactivityTimeStamp;       // velora::monotonicMilliseconds when the wait on the client began; 0: not waiting
  KSLock* _selfLock;
  velora::ByteSource* _source;     // what readRequest reads; the current connection's bytes
  velora::MemorySource* _connectionBytes;  // the source over them
  velora::Connection* _connection; // the connection served; nil outside serving one
  BOOL _awaitingBody;              // the request read has not all come; it waits in the listener
  long _taken;                     // bytes of the source the request read took
  int _refusal;                    // the status answered for a request refused while read; 0 for none
  long _timeOut;                   // the worker time-out in seconds; 0: no watchdog

  VLWorkerThread* initWithApp_andMtAdaptor(id app, VLDefaultAdaptor* adaptor) {
    return ks::send<VLWorkerThread*>(this, ks::sel<"initWithApp:andMtAdaptor:">(), app, adaptor);
  }
  void run() { ks::send<void>(this, ks::sel<"run">()); }
  void runOnce() { ks::send<void>(this, ks::sel<"runOnce">()); }
  void runLoopOnce() { ks::send<void>(this, ks::sel<"runLoopOnce">()); }
  void stop() { ks::send<void>(this, ks::sel<"stop">()); }
  void ping(int now) { ks::send<void>(this, ks::sel<"ping:">(), now); }
  int readLine_withLength(char* buffer, int maximum) {
    return ks::send<int>(this, ks::sel<"readLine:withLength:">(), buffer, maximum);
  }
  int readBlob_withLength(void* buffer, int length) {
    return ks::send<int>(this, ks::sel<"readBlob:withLength:">(), buffer, length);
  }
  VLRequest* readRequest() { return ks::send<VLRequest*>(this, ks::sel<"readRequest">()); }
  BOOL sendResponse(VLResponse* response) { return ks::send<BOOL>(this, ks::sel<"sendResponse:">(), response); }
};

namespace velora {
// The largest body a request may carry: the user default
// "VLMaximumRequestContentLength", 32 MiB when absent or not above 0.
long maximumContentLength();
// The worker time-out in seconds: "VLWorkerThreadTimeOut", 30 when absent; 0 or less: none.
long workerTimeOut();
// Whether x-velora- headers from this peer are kept: the user default
// "VLForwarderAddresses" (an array or one address), 127.0.0.1 when absent.
bool isForwarder(const std::string& peer);
// Reads one request from source the way a worker does, without an adaptor
// or an application: the request (autoreleased) or nil; *status is the
// status a refused request is answered with (0 when none is written). A
// request cut short by the end of the source is nil with no status.
VLRequest* readRequestFrom(ByteSource& source, int* status);
}  // namespace velora
