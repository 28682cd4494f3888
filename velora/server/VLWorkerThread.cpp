// The worker: serving one connection from the ready queue, the request
// reader with its limits, and the response writer. The reader reads the
// bytes the listener received; a body not yet all there sends the
// connection back to the listener unread, and what follows a request
// stays for the next one. A request the reader refuses (too long a line,
// too many headers, a head that breaks the framing rules, a bad or too
// large content-length, a malformed or too large chunked body, a method
// other than GET or POST, a form past its part limits, or one the request
// class refuses, whose URL is then named in a line of text and in the log)
// is answered with its status and the connection closed; it never hangs
// up silently, and it never leaves bytes it did not read to be taken for
// the next request.
// Whatever raises while a request is served is caught and logged there,
// so one request never ends the worker.
#include "velora/server/VLWorkerThread.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSConditionLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLChunkedBody.h"
#include "velora/server/VLConnectionTable.h"
#include "velora/server/VLDefaultAdaptor.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestFraming.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLResponseHead.h"
#include "velora/server/VLSocket.h"
#include "velora/server/VLWatchDog.h"

namespace velora {

namespace {
KSUserDefaults* defaults() { return KSUserDefaults::class_()->standardUserDefaults(); }
}  // namespace

// A default given as a number or as text; absent when nil.
id defaultValue(KSString* key) { return defaults()->objectForKey(key); }
long integerOf(id value) { return ks::send<int>(value, ks::sel<"intValue">()); }

long maximumContentLength() {
  id value = defaultValue(ks::str<"VLMaximumRequestContentLength">());
  long length = value ? integerOf(value) : 0;
  return length > 0 ? length : 32L << 20;
}

long workerTimeOut() {
  id value = defaultValue(ks::str<"VLWorkerThreadTimeOut">());
  if (!value) return 30;
  long seconds = integerOf(value);
  return seconds > 0 ? seconds : 0;
}

bool isForwarder(const std::string& peer) {
  if (peer.empty()) return false;
  id value = defaults()->objectForKey(ks::str<"VLForwarderAddresses">());
  if (!value) return peer == "127.0.0.1";
  KSString* peerString = KSString::class_()->stringWithCString(peer.c_str());
  if (ks::send<BOOL>(value, ks::sel<"isKindOfClass:">(), KSArray::class_()))
    return ks::send<BOOL>(value, ks::sel<"containsObject:">(), peerString);
  return ks::send<BOOL>(value, ks::sel<"isEqual:">(), peerString);
}

}  // namespace velora

namespace {

using ks::sel;
using ks::str;

// -1 at the end of the input.
int nextByte(VLWorkerThread* self) {
  if (self->_inputBufferIndex >= self->_inputBufferLength) {
    int n = self->_source ? self->_source->readAvailable(self->_inputBuffer, VLReadAheadSize) : -1;
    self->_inputBufferIndex = 0;
    self->_inputBufferLength = n > 0 ? n : 0;
    if (n <= 0) return -1;
  }
  return self->_inputBuffer[self->_inputBufferIndex++];
}

int peekByte(VLWorkerThread* self) {
  int c = nextByte(self);
  if (c >= 0) self->_inputBufferIndex--;
  return c;
}

// A line without its line feed (and a carriage return before it) into
// buffer (maximum + 1 bytes): its length + 1, or 0 at the end. *whole is
// false when the line went on past maximum bytes; the rest is left unread.
int nextLine(VLWorkerThread* self, char* buffer, int maximum, bool* whole) {
  int length = 0;
  *whole = false;
  while (length < maximum) {
    if (peekByte(self) < 0) return 0;
    // The read-ahead holds at least one byte: take its run up to the line
    // feed, or as much as the line has room for, in one piece.
    const unsigned char* from = self->_inputBuffer + self->_inputBufferIndex;
    int available = self->_inputBufferLength - self->_inputBufferIndex;
    int span = available < maximum - length ? available : maximum - length;
    const void* lineFeed = std::memchr(from, '\n', static_cast<size_t>(span));
    int taken = lineFeed ? static_cast<int>(static_cast<const unsigned char*>(lineFeed) - from) : span;
    std::memcpy(buffer + length, from, static_cast<size_t>(taken));
    length += taken;
    self->_inputBufferIndex += taken;
    if (lineFeed) {
      self->_inputBufferIndex++;
      *whole = true;
      break;
    }
  }
  if (!*whole) {
    int c = peekByte(self);
    if (c == '\n') {
      nextByte(self);
      *whole = true;
    } else if (c == '\r' && length == maximum) {
      // The carriage return of a line exactly maximum bytes long.
      nextByte(self);
      *whole = peekByte(self) == '\n';
      if (*whole) nextByte(self);
    }
  }
  if (*whole && length > 0 && buffer[length - 1] == '\r') length--;
  buffer[length] = 0;
  return length + 1;
}

int readLine(VLWorkerThread* self, SEL, char* buffer, int maximum) {
  bool whole;
  return nextLine(self, buffer, maximum, &whole);
}

int readBlob(VLWorkerThread* self, SEL, void* buffer, int length) {
  int buffered = self->_inputBufferLength - self->_inputBufferIndex;
  int taken = buffered < length ? buffered : length;
  if (taken > 0) std::memcpy(buffer, self->_inputBuffer + self->_inputBufferIndex, static_cast<size_t>(taken));
  self->_inputBufferIndex += taken;
  if (taken == length) return length;
  if (!self->_source) return 0;
  return self->_source->readAll(static_cast<char*>(buffer) + taken, length - taken) ? length : 0;
}

bool ascii(const char* bytes, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (static_cast<unsigned char>(bytes[i]) >= 128) return false;
  return true;
}

// Plain ASCII as it stands, anything else read as ISO Latin-1.
KSString* textOf(const char* bytes, size_t length) {
  if (ascii(bytes, length)) return KSString::class_()->stringWithCString_length(bytes, static_cast<uint32_t>(length));
  return KSAutorelease(KSString::class_()->alloc()->initWithBytes_length_encoding(
      bytes, static_cast<uint32_t>(length), KSISOLatin1StringEncoding));
}

// A request's header lines by name, in the order the names first came, each
// name's values in the order they came. The request's dictionary is made
// from them once, already immutable, so the request keeps it as it is
// instead of copying a mutable one made line by line.
struct HeaderLines {
  struct Name {
    std::string text;
    KSString* key;
  };
  struct Line {
    uint32_t name;  // index into names
    id value;
  };
  std::vector<Name> names;
  std::vector<Line> lines;

  HeaderLines() {
    names.reserve(16);
    lines.reserve(16);
  }

  void add(const char* name, size_t nameLength, KSString* value) {
    uint32_t index = 0;
    while (index < names.size() && names[index].text.compare(0, std::string::npos, name, nameLength) != 0) index++;
    if (index == names.size()) names.push_back({std::string(name, nameLength), textOf(name, nameLength)});
    lines.push_back({index, value});
  }

  KSDictionary* dictionary() const {
    size_t count = names.size();
    // The keys, then their arrays, then room for one name's values.
    std::vector<id> scratch(2 * count + lines.size());
    id* keys = scratch.data();
    id* arrays = keys + count;
    id* values = arrays + count;
    for (uint32_t i = 0; i < count; i++) {
      uint32_t n = 0;
      for (const Line& line : lines)
        if (line.name == i) values[n++] = line.value;
      keys[i] = names[i].key;
      arrays[i] = KSArray::class_()->arrayWithObjects_count(values, n);
    }
    return KSDictionary::class_()->dictionaryWithObjects_forKeys_count(arrays, keys, static_cast<uint32_t>(count));
  }
};

// The digits of a content-length value (trailing blanks allowed): the
// number, -1 when it is not one, -2 when it is above limit.
long contentLength(const std::string& value, long limit) {
  size_t end = value.size();
  while (end > 0 && (value[end - 1] == ' ' || value[end - 1] == '\t')) end--;
  if (end == 0) return -1;
  long n = 0;
  for (size_t i = 0; i < end; i++) {
    if (value[i] < '0' || value[i] > '9') return -1;
    n = n * 10 + (value[i] - '0');
    if (n > limit) return -2;
  }
  return n;
}

// The body of the refusal readRequest made on this thread, for the status
// line serve writes next; empty for the refusals that need no words.
thread_local std::string refusalText;

VLRequest* refuse(VLWorkerThread* self, int status) {
  self->_refusal = status;
  self->_errorOnRead = YES;
  return nil;
}

void logAdaptor(VLWorkerThread* self, KSString* format) {
  if (self->_mtAdaptor) self->_mtAdaptor->logWithFormat(format, static_cast<const char*>(self->_selfId));
}

// Bytes of the source the reader has taken: what it read less what waits
// in the read-ahead; -1 when the source is not a connection's bytes.
long takenSoFar(VLWorkerThread* self) {
  if (!self->_connection) return -1;
  return static_cast<long>(self->_connectionBytes->offset) - (self->_inputBufferLength - self->_inputBufferIndex);
}

// The bytes of a connection that may still grow: a request not all there
// waits in the listener for the rest.
bool growing(VLWorkerThread* self) { return self->_connection && self->_connectionBytes->more; }

VLRequest* awaitBody(VLWorkerThread* self, bool chunked, size_t need, const velora::ChunkedBody& chunks) {
  velora::Connection* c = self->_connection;
  c->awaitingBody = true;
  c->chunked = chunked;
  c->need = need;
  c->chunks = chunks;
  c->scanned = need;
  self->_awaitingBody = YES;
  return nil;
}

// A chunked body from the read-ahead and the source, decoded into *body:
// 0 when whole, its refusal status, -1 when the source ended first.
int readChunked(VLWorkerThread* self, velora::ChunkedBody& reader, std::string* body) {
  for (;;) {
    if (self->_inputBufferIndex >= self->_inputBufferLength) {
      int n = self->_source ? self->_source->readAvailable(self->_inputBuffer, VLReadAheadSize) : -1;
      self->_inputBufferIndex = 0;
      self->_inputBufferLength = n > 0 ? n : 0;
      if (n <= 0) return -1;
    }
    const char* from = reinterpret_cast<const char*>(self->_inputBuffer + self->_inputBufferIndex);
    self->_inputBufferIndex += static_cast<int>(
        reader.feed(from, static_cast<size_t>(self->_inputBufferLength - self->_inputBufferIndex), body));
    if (reader.state() == velora::ChunkedBody::State::Done) return 0;
    if (int status = reader.refusal()) return status;
  }
}

VLRequest* readRequest(VLWorkerThread* self, SEL) {
  self->_errorOnRead = NO;
  self->_awaitingBody = NO;
  self->_refusal = 0;
  refusalText.clear();
  self->_keepAlive = NO;
  char line[VLMaxLineLength + 1];
  bool whole;
  int n = nextLine(self, line, VLMaxLineLength, &whole);
  // One empty line before a request is skipped (a client's line end after
  // the body before); a second is no request line.
  if (n == 1) n = nextLine(self, line, VLMaxLineLength, &whole);
  if (n == 0) {
    self->_errorOnRead = YES;
    return nil;
  }
  if (n == 1) return refuse(self, 400);
  if (!whole) return refuse(self, 414);
  std::string requestLine(line, static_cast<size_t>(n - 1));
  velora::RequestFraming framing;
  framing.requestLine(line, static_cast<size_t>(n - 1));
  HeaderLines headers;
  std::string lastContentLength;
  bool hasContentLength = false;
  bool askedKeepAlive = false, askedClose = false;
  int forwarder = -1;  // asked for on the first x-velora- header only
  for (int count = 0;; count++) {
    n = nextLine(self, line, VLMaxLineLength, &whole);
    if (n == 0) {
      self->_errorOnRead = YES;
      return nil;
    }
    if (!whole || (n > 1 && count >= VLMaxHeaderLines)) return refuse(self, 431);
    if (n == 1) break;
    framing.headerLine(line, static_cast<size_t>(n - 1));
    char* colon = static_cast<char*>(std::memchr(line, ':', static_cast<size_t>(n - 1)));
    if (!colon) continue;
    size_t nameLength = static_cast<size_t>(colon - line);
    for (size_t i = 0; i < nameLength; i++)
      if (line[i] >= 'A' && line[i] <= 'Z') line[i] = static_cast<char>(line[i] - 'A' + 'a');
    char* value = colon + 1;
    char* end = line + n - 1;
    while (value < end && (*value == ' ' || *value == '\t')) value++;
    std::string name(line, nameLength);
    if (name.compare(0, 9, "x-velora-") == 0) {
      if (forwarder < 0) forwarder = self->_source && velora::isForwarder(self->_source->peerAddress());
      if (!forwarder) continue;
    }
    if (name.find("connection") != std::string::npos) {
      // The value is kept lower case, as the application then sees it.
      for (char* c = value; c < end; c++)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
      std::string_view tokens(value, static_cast<size_t>(end - value));
      if (tokens.find("keep-alive") != std::string::npos) askedKeepAlive = true;
      if (name == "connection" && tokens.find("close") != std::string::npos) askedClose = true;
    }
    if (name == "content-length") {
      hasContentLength = true;
      lastContentLength.assign(value, static_cast<size_t>(end - value));
    }
    headers.add(line, nameLength, textOf(value, static_cast<size_t>(end - value)));
  }
  // A head read one way here and another way in front of the server
  // would let its body be taken for a request of its own.
  if (int status = framing.refusal()) return refuse(self, status);
  // HTTP/1.1 keeps the connection unless the client says close; HTTP/1.0
  // only when it asks for keep-alive.
  self->_keepAlive = !askedClose && (framing.http11() || askedKeepAlive);
  std::string_view firstLine(requestLine);
  size_t space = firstLine.find(' ');
  std::string_view method = firstLine.substr(0, space);
  if (space != std::string::npos && method != "GET" && method != "POST") return refuse(self, 405);
  KSData* body = nil;
  if (framing.chunked()) {
    // Nothing is kept of a chunked body read before all of it came: the
    // listener reads on from where this reader stopped.
    velora::ChunkedBody reader(static_cast<uint64_t>(velora::maximumContentLength()));
    std::string decoded;
    int status = readChunked(self, reader, &decoded);
    if (status < 0) {
      if (growing(self)) return awaitBody(self, true, self->_connectionBytes->length, reader);
      self->_errorOnRead = YES;
      return nil;
    }
    if (status > 0) return refuse(self, status);
    if (!decoded.empty())
      body = KSData::class_()->dataWithBytes_length(decoded.data(), static_cast<uint32_t>(decoded.size()));
  } else if (hasContentLength) {
    long length = contentLength(lastContentLength, velora::maximumContentLength());
    if (length == -1) return refuse(self, 400);
    if (length == -2) return refuse(self, 413);
    // Room is made for the body only once it has come.
    if (length > 0 && growing(self)) {
      size_t through = static_cast<size_t>(takenSoFar(self)) + static_cast<size_t>(length);
      if (through > self->_connectionBytes->length) return awaitBody(self, false, through, velora::ChunkedBody());
    }
    if (length > 0) {
      KSMutableData* data = KSMutableData::class_()->dataWithLength(static_cast<uint32_t>(length));
      if (!self->readBlob_withLength(data->mutableBytes(), static_cast<int>(length))) {
        self->_errorOnRead = YES;
        return nil;
      }
      body = data;
    }
  }
  KSString* uri = nil;
  KSString* version = nil;
  if (space != std::string::npos) {
    size_t second = firstLine.find(' ', space + 1);
    std::string_view u = firstLine.substr(space + 1, second == std::string_view::npos ? second : second - space - 1);
    uri = textOf(u.data(), u.size());
    if (second != std::string::npos) {
      std::string_view v = firstLine.substr(second + 1);
      version = KSString::class_()->stringWithCString_length(v.data(), static_cast<uint32_t>(v.size()));
    }
  }
  KSString* methodString =
      KSString::class_()->stringWithCString_length(method.data(), static_cast<uint32_t>(method.size()));
  VLRequest* request = nil;
  KS_DURING
    request = VLRequest::class_()->alloc()->initWithMethod_uri_httpVersion_headers_content_userInfo(
        methodString, uri, version, headers.dictionary(), body, static_cast<KSDictionary*>(nil));
  KS_HANDLER
    request = nil;
  KS_ENDHANDLER
  if (!request) {
    logAdaptor(self, str<"MTA: Worker Object[%s]: Warning: request creation failed!\n">());
    // Methods were checked above: what the request class refuses is the URL.
    velora::logRefusedURL(uri);
    refusalText = velora::refusedURLText(uri);
    return refuse(self, 400);
  }
  // A form of more parts or part headers than allowed is refused before
  // the application could build a value of each.
  if (body && method == "POST") {
    if (int status = velora::multipartRefusal(request)) {
      KSRelease(request);
      return refuse(self, status);
    }
  }
  self->_taken = takenSoFar(self);
  return KSAutorelease(request);
}

void setWaiting(VLWorkerThread* self, bool waiting) {
  if (self->_timeOut <= 0) return;
  self->_selfLock->lock();
  self->_inactivityTimeStamp = waiting ? velora::monotonicMilliseconds() : 0;
  self->_selfLock->unlock();
}

void setCurrentSocket(VLWorkerThread* self, int socket) {
  if (self->_selfLock) self->_selfLock->lock();
  self->_currentSocket = socket;
  if (self->_selfLock) self->_selfLock->unlock();
}

bool writeMessage(VLWorkerThread* self, const std::string& head, const void* body, uint32_t length) {
  iovec pieces[2] = {{const_cast<char*>(head.data()), head.size()}, {const_cast<void*>(body), length}};
  setWaiting(self, true);
  long sent = VLWriteVectorToSocket(self->_currentSocket, pieces, length ? 2 : 1);
  setWaiting(self, false);
  return sent == static_cast<long>(head.size() + length);
}

const char* reasonFor(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Internal Server Error";
  }
}

void sendStatus(VLWorkerThread* self, int status) {
  std::string head = "HTTP/1.0 " + std::to_string(status) + " " + reasonFor(status) + "\r\n";
  if (status == 405) head += "allow: GET, POST\r\n";
  std::string body;
  body.swap(refusalText);
  if (!body.empty()) head += "content-type: text/plain; charset=utf-8\r\n";
  head += "connection: close\r\ncontent-length: " + std::to_string(body.size()) + "\r\n\r\n";
  writeMessage(self, head, body.data(), static_cast<uint32_t>(body.size()));
}

// Nothing is written before the whole head is made, so a response that
// raises or is refused here still leaves room for the 500.
BOOL sendResponse(VLWorkerThread* self, SEL, VLResponse* response) {
  KSData* content = response->content();
  uint32_t length = content ? content->length() : 0;
  std::string head;
  if (!velora::makeResponseHead(response, self->_keepAlive, length, &head)) {
    logAdaptor(self, str<"MTA: Worker Object[%s]: a response header would break the head; answered 500\n">());
    KSLog(str<"A response header holds a line break or NUL once converted; answered 500">());
    sendStatus(self, 500);
    return NO;
  }
  if (!writeMessage(self, head, length ? content->bytes() : nullptr, length)) return NO;
  return self->_keepAlive;
}

void runLoopOnce(VLWorkerThread* self, SEL) {
  if (self->_currentRunLoop)
    self->_currentRunLoop->runMode_beforeDate(KSDefaultRunLoopMode, KSDate::class_()->distantPast());
}

// One request on the current socket: whether the connection is kept.
// *answered goes on once no 500 may follow: an answer went out, or the
// connection failed.
bool serveRequest(VLWorkerThread* self, bool* answered) {
  VLDefaultAdaptor* adaptor = self->_mtAdaptor;
  VLRequest* request = self->readRequest();
  bool keep = false;
  if (self->_awaitingBody) {
    // Back to the listener until the body has come.
    keep = true;
    *answered = true;
  } else if (self->_errorOnRead) {
    if (self->_refusal) sendStatus(self, self->_refusal);
    *answered = true;
  } else if (request) {
    VLResponse* response = nil;
    bool failed = false;
    KS_DURING
      response = ks::send<VLResponse*>(self->_app, sel<"dispatchRequest:">(), request);
    KS_HANDLER
      failed = true;
      if (adaptor)
        adaptor->logWithFormat(str<"MTA: Worker Object[%s]: exception while dispatching: %@\n">(),
                               static_cast<const char*>(self->_selfId), localException->description());
      KSLog(str<"Exception while dispatching a request: %@">(), localException->description());
    KS_ENDHANDLER
    if (failed) sendStatus(self, 500);
    else if (response) keep = self->sendResponse(response);
    *answered = true;
  }
  return keep;
}

void serve(VLWorkerThread* self, int socket) {
  VLDefaultAdaptor* adaptor = self->_mtAdaptor;
  velora::Connection* connection = adaptor->_connections->connectionOf(socket);
  if (!connection) {
    adaptor->pushErrorSocket(socket);
    return;
  }
  setCurrentSocket(self, socket);
  velora::MemorySource& bytes = *self->_connectionBytes;
  bytes.bytes = reinterpret_cast<const unsigned char*>(connection->input.begin());
  bytes.length = connection->input.size();
  bytes.offset = 0;
  bytes.more = !connection->peerClosed;
  bytes.socket = socket;
  self->_connection = connection;
  self->_source = &bytes;
  self->_inputBufferLength = self->_inputBufferIndex = 0;
  self->_taken = 0;
  bool keep = false, answered = false;
  KS_DURING
    keep = serveRequest(self, &answered);
  KS_HANDLER
    setWaiting(self, false);
    keep = false;
    self->_awaitingBody = NO;
    if (adaptor)
      adaptor->logWithFormat(str<"MTA: Worker Object[%s]: exception while serving a request: %@\n">(),
                             static_cast<const char*>(self->_selfId), localException->description());
    KSLog(str<"Exception while serving a request: %@">(), localException->description());
    if (!answered) sendStatus(self, 500);
  KS_ENDHANDLER
  // What follows the request stays for the next one (pipelining).
  if (keep && !self->_awaitingBody) {
    connection->input.consume(static_cast<size_t>(self->_taken));
    connection->input.trim();
    connection->headScanned = 0;
    connection->awaitingBody = false;
  }
  self->_connection = nullptr;
  self->_source = nullptr;
  setCurrentSocket(self, -1);
  if (keep) adaptor->enableSocketPolling(socket);
  else adaptor->pushErrorSocket(socket);
}

void runOnce(VLWorkerThread* self, SEL) {
  // One pool per request; it also takes the log lines of the wait.
  ks::AutoreleasePool pool;
  VLDefaultAdaptor* adaptor = self->_mtAdaptor;
  int socket = adaptor->popReadySocket();
  if (!self->_runFlag.load()) {
    if (socket >= 0) adaptor->pushErrorSocket(socket);
    adaptor->pushReadySocket(-1);
    self->runLoopOnce();
    return;
  }
  if (socket < 0) {
    self->runLoopOnce();
    return;
  }
  serve(self, socket);
  self->runLoopOnce();
}

void attachment(VLWorkerThread* self, bool attach) {
  id app = self->_app;
  if (!app || !ks::send<BOOL>(app, sel<"respondsToSelector:">(), sel<"resourceManager">())) return;
  id manager = ks::send<id>(app, sel<"resourceManager">());
  if (!manager || !ks::send<BOOL>(manager, sel<"_doesRequireJavaVirtualMachine">())) return;
  Class vm = KSClassFromString(str<"KSJavaVirtualMachine">());
  if (!vm) return;
  if (attach && self->_mtAdaptor)
    self->_mtAdaptor->logWithFormat(str<"MTA: Worker Thread[%s]: attaching to JavaVM\n">(),
                                    static_cast<const char*>(self->_selfId));
  id machine = ks::send<id>(ks::classAsObject(vm), sel<"defaultVirtualMachine">());
  if (attach) ks::send<void>(machine, sel<"attachCurrentThread">());
  else ks::send<void>(machine, sel<"detachCurrentThread">());
}

void run(VLWorkerThread* self, SEL) {
  KSConditionLock* counter = self->_mtAdaptor->_nmb_threads_lock;
  counter->lock();
  std::snprintf(self->_selfId, sizeof self->_selfId, "%ld", self->_mtAdaptor->_nmbOfActiveThreads);
  long count = ++self->_mtAdaptor->_nmbOfActiveThreads;
  counter->unlockWithCondition(static_cast<int>(count));
  self->_currentRunLoop = KSRunLoop::class_()->currentRunLoop();
  attachment(self, true);
  while (self->_runFlag.load()) self->runOnce();
  attachment(self, false);
  counter->lock();
  if (self->_mtAdaptor->_nmbOfActiveThreads > 0) count = --self->_mtAdaptor->_nmbOfActiveThreads;
  counter->unlockWithCondition(static_cast<int>(count));
}

void stop(VLWorkerThread* self, SEL) {
  self->_runFlag.store(false);
  // The watchdog holds its targets; a stopped worker leaves it so it can be freed.
  if (self->_timeOut > 0) VLWatchDog::class_()->watchDog()->removeTarget(self);
  if (self->_mtAdaptor) self->_mtAdaptor->pushReadySocket(-1);
}

// The watchdog's time in whole seconds could cut a wait off up to a second
// late; the wait is measured in milliseconds on the clock that stamped it.
void ping(VLWorkerThread* self, SEL, int) {
  self->_selfLock->lock();
  if (self->_inactivityTimeStamp != 0 &&
      velora::monotonicMilliseconds() - self->_inactivityTimeStamp > self->_timeOut * 1000) {
    if (VLApp)
      ks::send<void>(VLApp, sel<"debugWithFormat:">(), str<"&&& VLWorkerThread: timed out thread %s &&&">(),
                     ks::FormatArgs<const char*>(self->_selfId).list());
    if (self->_currentSocket >= 0) shutdown(self->_currentSocket, SHUT_RDWR);
    self->_inactivityTimeStamp = 0;
  }
  self->_selfLock->unlock();
}

id initPlain(VLWorkerThread* self) {
  self = ks::sendSuper<VLWorkerThread*>(&VLWorkerThread::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  std::strcpy(self->_selfId, "0");
  self->_currentSocket = -1;
  self->_runFlag.store(true);
  self->_selfLock = KSLock::class_()->alloc()->init();
  self->_connectionBytes = new velora::MemorySource();
  return self;
}

id init(VLWorkerThread* self, SEL) { return initPlain(self); }

id initWithAppAdaptor(VLWorkerThread* self, SEL, id app, VLDefaultAdaptor* adaptor) {
  self = ks::as<VLWorkerThread>(initPlain(self));
  if (!self) return nil;
  VLIgnoreSigPipe();
  self->_app = app;
  self->_mtAdaptor = adaptor;
  self->_timeOut = velora::workerTimeOut();
  if (adaptor && adaptor->dispatchesRequestsConcurrently())
    KSThread::class_()->detachNewThreadSelectorToTargetWithObject(sel<"run">(), self, nil);
  if (self->_timeOut > 0)
    VLWatchDog::class_()->watchDogWithTimeout(static_cast<unsigned>(self->_timeOut))->addTarget(self);
  return self;
}

void dealloc(VLWorkerThread* self, SEL) {
  delete self->_connectionBytes;
  KSRelease(self->_selfLock);
  ks::sendSuper<void>(&VLWorkerThread::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

namespace velora {

VLRequest* readRequestFrom(ByteSource& source, int* status) {
  VLWorkerThread* reader = VLWorkerThread::class_()->alloc()->init();
  reader->_source = &source;
  VLRequest* request = reader->readRequest();
  if (status) *status = reader->_refusal;
  KSRelease(reader);
  return request;
}

}  // namespace velora

KS_CLASS_DEFINITION(VLWorkerThread, KSObject);
KS_REGISTER_CLASS(VLWorkerThread,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithAppAdaptor>("initWithApp:andMtAdaptor:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<run>("run"),
                      ks::method<runOnce>("runOnce"),
                      ks::method<runLoopOnce>("runLoopOnce"),
                      ks::method<stop>("stop"),
                      ks::method<ping>("ping:"),
                      ks::method<readLine>("readLine:withLength:"),
                      ks::method<readBlob>("readBlob:withLength:"),
                      ks::method<readRequest>("readRequest"),
                      ks::method<sendResponse>("sendResponse:"),
                  },
                  {}, {});
