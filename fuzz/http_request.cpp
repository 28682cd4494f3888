// Fuzz target for the worker's request reader: the bytes (after the first,
// which sets how many bytes each read gives) are one connection's input,
// read through the read-ahead buffer into a request of the request class.
// Nothing may raise or read past the input; a refused request names one of
// the engine's statuses, and a request read is a GET or a POST with at most
// the input's bytes as its body and at most 100 header names.
#include <cstdint>
#include <string>

#include "fuzz/connection_input.h"
#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLWorkerThread.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536 || !configured) return 0;
  ks::AutoreleasePool pool;
  velora::MemorySource source;
  fuzzing::fillConnectionInput(source, data, size);
  int status = -1;
  VLRequest* request = velora::readRequestFrom(source, &status);
  check(source.offset <= source.length);
  if (!request) {
    check(status == 0 || status == 400 || status == 405 || status == 411 || status == 413 || status == 414 ||
          status == 431 || status == 501 || status == 505);
    return 0;
  }
  check(status == 0);
  std::string method(request->method()->cString(), request->method()->cStringLength());
  check(method == "GET" || method == "POST");
  KSData* content = request->content();
  check(!content || content->length() <= size);
  KSArray* keys = request->headerKeys();
  check(!keys || keys->count() <= VLMaxHeaderLines);
  return 0;
}
