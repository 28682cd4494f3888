// Fuzz target for the worker's request reading and response writing
// together. The bytes after the first are one connection's input; the
// first sets how many bytes each read gives (its low six bits), whether
// form values are decoded as UTF-8 (0x40) and whether the connection is
// kept alive (0x80). A request read is answered the way an application
// might answer it with its own text: every request header echoed under its
// name, a redirect to the form value "next", a cookie of the form value
// "v", and the URI escaped as content. The worker writes the response into
// a socket pair, and what comes out must be one head: a status line and
// "name: value" lines, each ended by CR LF with no other CR, LF or NUL, a
// blank line, and exactly content-length bytes after it. When making or
// writing the response raises, nothing may have been written, so that the
// worker's top can still answer 500.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz/connection_input.h"
#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLCookie.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLWorkerThread.h"

namespace {

using fuzzing::check;
using ks::str;

const bool configured = fuzzing::silenceLog();

// One worker writes every response into the first end of a socket pair,
// and the target reads the second; neither end blocks, so a write that
// does not fit fails instead of hanging.
struct Writer {
  int ends[2] = {-1, -1};
  VLWorkerThread* worker = VLWorkerThread::class_()->alloc()->init();
  Writer() {
    socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    for (int end : ends) fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    worker->_currentSocket = ends[0];
  }
};

std::string drain(int end) {
  std::string out;
  char buffer[65536];
  for (ssize_t n; (n = read(end, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  return out;
}

VLResponse* responseTo(VLRequest* request) {
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  KSArray* keys = request->headerKeys();
  for (uint32_t i = 0, n = keys ? keys->count() : 0; i < n; i++) {
    KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
    response->setHeaders_forKey(request->headersForKey(key), key);
  }
  if (id next = request->formValueForKey(str<"next">())) {
    response->setStatus(302);
    response->setHeader_forKey(ks::as<KSString>(next), str<"location">());
  }
  if (id value = request->formValueForKey(str<"v">()))
    response->addCookie(VLCookie::class_()->cookieWithName_value(str<"s">(), ks::as<KSString>(value)));
  response->appendContentHTMLString(ks::rootFace(ks::send<id>(request, ks::sel<"uri">()))->description());
  response->_finalizeInContext(nil);
  return response;
}

bool holdsLineBreakOrNul(const std::string& line) {
  return line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// out is one head and the content its length names.
void checkOneMessage(const std::string& out) {
  size_t end = out.find("\r\n\r\n");
  check(end != std::string::npos);
  check(out.compare(0, 5, "HTTP/") == 0);
  size_t contentLength = std::string::npos;
  for (size_t from = 0; from <= end;) {
    size_t to = out.find("\r\n", from);
    std::string line = out.substr(from, to - from);
    check(!holdsLineBreakOrNul(line));
    if (from > 0) {
      size_t colon = line.find(": ");
      check(colon != std::string::npos && colon > 0);
      if (line.compare(0, colon, "content-length") == 0) {
        check(contentLength == std::string::npos);
        contentLength = std::stoul(line.substr(colon + 2));
      }
    }
    from = to + 2;
  }
  check(contentLength == out.size() - end - 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192 || !configured) return 0;
  static Writer writer;
  ks::AutoreleasePool pool;
  velora::MemorySource source;
  fuzzing::fillConnectionInput(source, data, size);
  int status = -1;
  VLRequest* request = velora::readRequestFrom(source, &status);
  if (!request) return 0;
  if (data[0] & 0x40) request->setDefaultFormValueEncoding(KSUTF8StringEncoding);
  writer.worker->_keepAlive = (data[0] & 0x80) ? YES : NO;
  bool raised = false;
  KS_DURING
    writer.worker->sendResponse(responseTo(request));
  KS_HANDLER
    raised = true;
  KS_ENDHANDLER
  std::string out = drain(writer.ends[1]);
  if (raised)
    check(out.empty());
  else
    checkOneMessage(out);
  return 0;
}
