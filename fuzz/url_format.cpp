// Fuzz target for the dynamic URL format: any bytes parse without reading
// past them; every part points inside them; a URL that checks 0 composes to
// exactly VLSizeURL_40 bytes, which parse to the same parts. The same bytes
// then go through VLDynamicURLString, whose text must survive an edit of
// one part and a re-parse.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLDynamicURLString.h"
#include "velora/server/VLURLParts.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();
const uint32_t usedSlots[] = {0, 1, 2, 3, 9, 11, 12};

bool sameParts(const VLURLParts& a, const VLURLParts& b) {
  for (uint32_t slot : usedSlots) {
    if (a.slots[slot].length != b.slots[slot].length) return false;
    if (memcmp(a.slots[slot].start, b.slots[slot].start, a.slots[slot].length) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096 || !configured) return 0;
  std::vector<char> bytes(data, data + size);  // exactly size bytes, for the sanitizer to guard
  const char* text = bytes.empty() ? nullptr : bytes.data();
  VLURLParts parts;
  VLParseSizedURL_40(&parts, text, static_cast<uint32_t>(size));
  for (uint32_t slot : usedSlots) {
    const VLURLPart& p = parts.slots[slot];
    check(p.start != nullptr);
    if (p.length) check(p.start >= text && p.start + p.length <= text + size);
  }
  int code = VLCheckURL_40(&parts);
  check(code == 0 || code == 1 || code == 2 || code == 3 || code == 4 || code == 5 || code == 6 || code == 12);
  if (code == 0) {
    uint32_t n = VLSizeURL_40(&parts);
    std::vector<char> composed(n + 1, '#');
    VLComposeURL_40(composed.data(), &parts);
    check(composed[n] == '\0');
    VLURLParts again;
    VLParseSizedURL_40(&again, composed.data(), n);
    check(sameParts(parts, again));
    check(VLCheckURL_40(&again) == 0);
  }

  ks::AutoreleasePool pool;
  // Bytes that the C-string encoding cannot give back may make a part edit
  // raise; the object must still go, and nothing may crash.
  VLDynamicURLString* url =
      VLDynamicURLString::class_()->alloc()->initWithCString_length(text ? text : "", static_cast<uint32_t>(size));
  struct Release {
    id object;
    ~Release() { KSRelease(object); }
  } release{url};
  KS_DURING
    url->setURLQueryString(ks::str<"q=1">());
    uint32_t length = url->length();
    check(url->_composed);
    check(length == url->cStringLength());
    KSString* plain = url->copy();
    Release releasePlain{plain};
    check(url->isEqualToString(plain));
  KS_HANDLER
  KS_ENDHANDLER
  return 0;
}
