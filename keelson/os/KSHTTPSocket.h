// KSHTTPSocket: the stream socket of one HTTP request, with the bytes its
// reader read too far kept to be read again. Every connect, read and write
// waits at most the socket's time-out and then fails, so a silent or
// vanished server never holds a request for ever. Sockets are
// close-on-exec and never raise SIGPIPE.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSData;
struct KSHost;

struct KSHTTPSocket : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // A new autoreleased wrapper of a new IPv4 stream socket.
    Self* descriptorWithStreamSocket() { return ks::send<Self*>(this, ks::sel<"descriptorWithStreamSocket">()); }
  };
  KS_CLASS_FACE(KSHTTPSocket)

  int _socket;
  KSData* _surplusBytes;  // nil for none
  double _timeout;        // seconds each wait may take

  // The wrapper owns the socket and closes it when freed.
  KSHTTPSocket* initWithSocket(int socket) {
    return ks::send<KSHTTPSocket*>(this, ks::sel<"initWithSocket:">(), socket);
  }
  // Tries the host's addresses in order until one connects; raises
  // KSGenericException when the name does not resolve or none connects.
  void connectToHost_withPort(KSHost* host, uint32_t port) {
    ks::send<void>(this, ks::sel<"connectToHost:withPort:">(), host, port);
  }
  // The surplus bytes whole, else one read of at most max bytes (4096 for
  // 0): nil at the end of the stream, empty data when the read should be
  // tried again. A time-out or an error raises KSGenericException.
  KSData* readAvailableData(uint32_t max) { return ks::send<KSData*>(this, ks::sel<"readAvailableData:">(), max); }
  void writeData(KSData* data) { ks::send<void>(this, ks::sel<"writeData:">(), data); }
  void returnSurplusBytes(KSData* data) { ks::send<void>(this, ks::sel<"returnSurplusBytes:">(), data); }
  void setTimeout(double seconds) { ks::send<void>(this, ks::sel<"setTimeout:">(), seconds); }
};

namespace ks::http {

// One read for the response reader, without objects: the surplus bytes
// first (as many as fit), else one recv. The count, 0 at the end of the
// stream, -1 when the read failed or timed out.
long readSocket(KSHTTPSocket* socket, char* buffer, size_t size);

}  // namespace ks::http
