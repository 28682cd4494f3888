// The response head, built from the bytes each text converts to.
#include "velora/server/VLResponseHead.h"

#include <string>
#include <string_view>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLResponse.h"

namespace velora {

namespace {

// CR, LF and NUL would end a line of the head early, and a vertical tab
// does in readers that split lines on it; a name may hold no ":" and may
// not be empty either.
bool breaksLine(const char* bytes, size_t length, bool name) {
  if (name && length == 0) return true;
  for (size_t i = 0; i < length; i++) {
    char c = bytes[i];
    if (c == '\r' || c == '\n' || c == '\0' || c == '\v' || (name && c == ':')) return true;
  }
  return false;
}

// The bytes of text in the C-string encoding, straight from the string.
struct CText {
  const char* bytes = "";
  size_t length = 0;
  explicit CText(KSString* text) {
    if (text) {
      bytes = text->cString();
      length = text->cStringLength();
    }
  }
};

}  // namespace

bool makeResponseHead(VLResponse* response, bool keepAlive, uint32_t contentLength, std::string* head) {
  head->clear();
  head->reserve(2048);
  CText version(response->httpVersion());
  if (breaksLine(version.bytes, version.length, false)) return false;
  head->append(version.bytes, version.length);
  *head += ' ';
  *head += std::to_string(response->status());
  *head += " Brisen Velora\r\n";
  KSArray* keys = response->headerKeys();
  for (uint32_t i = 0, count = keys ? keys->count() : 0; i < count; i++) {
    KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
    CText name(key);
    if (std::string_view(name.bytes, name.length).find("ontent-length") != std::string_view::npos) continue;
    if (breaksLine(name.bytes, name.length, true)) return false;
    KSArray* values = response->headersForKey(key);
    for (uint32_t j = 0, n = values ? values->count() : 0; j < n; j++) {
      CText value(ks::send<KSString*>(values->objectAtIndex(j), ks::sel<"description">()));
      if (breaksLine(value.bytes, value.length, false)) return false;
      head->append(name.bytes, name.length);
      *head += ": ";
      head->append(value.bytes, value.length);
      *head += "\r\n";
    }
  }
  if (keepAlive) *head += "Connection: keep-alive\r\n";
  *head += "content-length: ";
  *head += std::to_string(contentLength);
  *head += "\r\n\r\n";
  return true;
}

}  // namespace velora
