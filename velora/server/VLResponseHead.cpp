// The response head, built from the bytes each text converts to.
#include "velora/server/VLResponseHead.h"

#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLResponse.h"

namespace velora {

namespace {

std::string cText(KSString* s) { return s ? std::string(s->cString(), s->cStringLength()) : std::string(); }

bool holdsAny(const std::string& bytes, const char* refused, size_t count) {
  for (char c : bytes)
    if (std::memchr(refused, c, count)) return true;
  return false;
}

// CR, LF and NUL (the terminator counted in), with ":" for names.
bool breaksValue(const std::string& bytes) { return holdsAny(bytes, "\r\n", 3); }
bool breaksName(const std::string& bytes) { return bytes.empty() || holdsAny(bytes, "\r\n:", 4); }

}  // namespace

bool makeResponseHead(VLResponse* response, bool keepAlive, uint32_t contentLength, std::string* head) {
  head->clear();
  head->reserve(2048);
  std::string version = cText(response->httpVersion());
  if (breaksValue(version)) return false;
  *head += version + " " + std::to_string(response->status()) + " Brisen Velora\r\n";
  KSArray* keys = response->headerKeys();
  for (uint32_t i = 0, count = keys ? keys->count() : 0; i < count; i++) {
    KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
    std::string name = cText(key);
    if (name.find("ontent-length") != std::string::npos) continue;
    if (breaksName(name)) return false;
    KSArray* values = response->headersForKey(key);
    for (uint32_t j = 0, n = values ? values->count() : 0; j < n; j++) {
      std::string value = cText(ks::send<KSString*>(values->objectAtIndex(j), ks::sel<"description">()));
      if (breaksValue(value)) return false;
      *head += name + ": " + value + "\r\n";
    }
  }
  if (keepAlive) *head += "Connection: keep-alive\r\n";
  *head += "content-length: " + std::to_string(contentLength) + "\r\n\r\n";
  return true;
}

}  // namespace velora
