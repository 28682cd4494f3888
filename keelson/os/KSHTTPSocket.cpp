// KSHTTPSocket: every wait goes through poll with the socket's time-out, so
// a connect, read or write that the peer never answers fails instead of
// blocking; a read that times out raises, unlike the "try again" of a read
// that found nothing, on which a caller would loop.
#include "keelson/os/KSHTTPSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSHost.h"
#include "keelson/os/KSURLPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

constexpr uint32_t defaultReadLength = 4096;

int newStreamSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

int timeoutMillis(double seconds) {
  if (!(seconds > 0)) return 0;
  double ms = std::ceil(seconds * 1000);
  return ms >= INT_MAX ? INT_MAX : int(ms);
}

// 1 when the socket is ready for events, 0 on a time-out, -1 on an error.
int await(int socket, short events, double seconds) {
  pollfd entry{socket, events, 0};
  for (;;) {
    int n = poll(&entry, 1, timeoutMillis(seconds));
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : n;
  }
}

// Connects a fresh non-blocking socket within the time-out; the socket is
// blocking again afterwards. errno tells why when it answers false.
bool connectWithin(int socket, const sockaddr* address, socklen_t length, double seconds) {
  int flags = fcntl(socket, F_GETFL);
  fcntl(socket, F_SETFL, flags | O_NONBLOCK);
  int result = connect(socket, address, length);
  if (result < 0 && errno == EINPROGRESS) {
    int ready = await(socket, POLLOUT, seconds);
    if (ready == 0) errno = ETIMEDOUT;
    if (ready == 1) {
      int error = 0;
      socklen_t size = sizeof error;
      getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size);
      errno = error;
      result = error ? -1 : 0;
    }
  }
  fcntl(socket, F_SETFL, flags);
  return result == 0;
}

id descriptorWithStreamSocket(Class cls, SEL) {
  return ks::asClass<KSHTTPSocket>(cls)->alloc()->initWithSocket(newStreamSocket())->autorelease();
}

id initWithSocket(KSHTTPSocket* self, SEL, int socket) {
  self = ks::sendSuper<KSHTTPSocket*>(&KSHTTPSocket::_obrt_class, self, ks::sel<"init">());
  self->_socket = socket;
  self->_timeout = 60;
  return self;
}

void dealloc(KSHTTPSocket* self, SEL _cmd) {
  if (self->_socket >= 0) close(self->_socket);
  KSRelease(self->_surplusBytes);
  ks::sendSuper<void>(&KSHTTPSocket::_obrt_class, self, _cmd);
}

void setTimeout(KSHTTPSocket* self, SEL, double seconds) { self->_timeout = seconds; }

// A failed connect leaves a socket in no state to be used again: each
// address after the first gets a fresh one.
void connectToHostWithPort(KSHTTPSocket* self, SEL, KSHost* host, uint32_t port) {
  KSString* name = host->name();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (!name || getaddrinfo(name->lossyCString(), nullptr, &hints, &found) != 0 || !found)
    ks::raise(KSGenericException, "%@",
              KSString::class_()->stringWithFormat(
                  ks::url::localized(ks::str<"Can't determine IP address of host: %@.">()), name));
  bool connected = false;
  for (addrinfo* entry = found; entry && !connected; entry = entry->ai_next) {
    sockaddr_in address;
    memcpy(&address, entry->ai_addr, sizeof address);
    address.sin_port = htons(uint16_t(port));
    if (entry != found || self->_socket < 0) {
      if (self->_socket >= 0) close(self->_socket);
      self->_socket = newStreamSocket();
    }
    connected = self->_socket >= 0 &&
                connectWithin(self->_socket, reinterpret_cast<sockaddr*>(&address), sizeof address, self->_timeout);
  }
  freeaddrinfo(found);
  if (!connected)
    ks::raise(KSGenericException, "%@",
              KSString::class_()->stringWithFormat(
                  ks::url::localized(ks::str<"Can't connect to host %@ using port %d">()), name, int(port)));
}

id readAvailableData(KSHTTPSocket* self, SEL, uint32_t max) {
  if (KSData* surplus = self->_surplusBytes) {
    self->_surplusBytes = nil;
    return surplus->autorelease();
  }
  if (max == 0) max = defaultReadLength;
  KSMutableData* data = KSMutableData::class_()->dataWithLength(max);
  int ready = await(self->_socket, POLLIN, self->_timeout);
  if (ready == 0) ks::raise(KSGenericException, "recv: %s", strerror(ETIMEDOUT));
  ssize_t n = ready < 0 ? -1 : recv(self->_socket, data->mutableBytes(), max, 0);
  if (n > 0) {
    data->setLength(uint32_t(n));
    return data;
  }
  if (n == 0) return nil;
  if (errno == EAGAIN || errno == EINTR) {
    data->setLength(0);
    return data;
  }
  ks::raise(KSGenericException, "recv: %s", strerror(errno));
}

void writeData(KSHTTPSocket* self, SEL, KSData* data) {
  const char* bytes = static_cast<const char*>(data->bytes());
  uint32_t length = data->length(), sent = 0;
  while (sent < length) {
    int ready = await(self->_socket, POLLOUT, self->_timeout);
    if (ready == 0) ks::raise(KSGenericException, "send: %s", strerror(ETIMEDOUT));
    // Never a blocking send: it would wait for room for all that is left,
    // past the time-out.
    ssize_t n = ready < 0 ? -1 : send(self->_socket, bytes + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) ks::raise(KSGenericException, "send: %s", strerror(n < 0 ? errno : EPIPE));
    sent += uint32_t(n);
  }
}

void returnSurplusBytes(KSHTTPSocket* self, SEL, KSData* data) {
  if (!data || data->length() == 0) return;
  if (!self->_surplusBytes) {
    self->_surplusBytes = data->copy();
    return;
  }
  KSMutableData* joined = self->_surplusBytes->mutableCopy();
  joined->appendData(data);
  KSRelease(self->_surplusBytes);
  self->_surplusBytes = joined;
}

}  // namespace

long ks::http::readSocket(KSHTTPSocket* self, char* buffer, size_t size) {
  if (KSData* surplus = self->_surplusBytes) {
    uint32_t length = surplus->length();
    size_t n = length < size ? length : size;
    memcpy(buffer, surplus->bytes(), n);
    self->_surplusBytes = n == length ? nil : surplus->subdataWithRange(KSRange{uint32_t(n), uint32_t(length - n)})->retain();
    KSRelease(surplus);
    return long(n);
  }
  // Bytes that are there already cost no wait: poll only when none are.
  for (;;) {
    ssize_t n = recv(self->_socket, buffer, size, MSG_DONTWAIT);
    if (n >= 0) return long(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return -1;
    if (await(self->_socket, POLLIN, self->_timeout) != 1) return -1;
  }
}

KS_CLASS_DEFINITION(KSHTTPSocket, KSObject);
KS_REGISTER_CLASS(KSHTTPSocket,
                  {
                      ks::method<initWithSocket>("initWithSocket:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<setTimeout>("setTimeout:"),
                      ks::method<connectToHostWithPort>("connectToHost:withPort:"),
                      ks::method<readAvailableData>("readAvailableData:"),
                      ks::method<writeData>("writeData:"),
                      ks::method<returnSurplusBytes>("returnSurplusBytes:"),
                  },
                  {ks::method<descriptorWithStreamSocket>("descriptorWithStreamSocket")},
                  {
                      ks::ivar<&KSHTTPSocket::_socket>("_socket"),
                      ks::ivar<&KSHTTPSocket::_surplusBytes>("_surplusBytes"),
                      ks::ivar<&KSHTTPSocket::_timeout>("_timeout"),
                  });
