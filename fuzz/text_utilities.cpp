// Fuzz target for the web library's readers of form text and uuencoding:
// _scanFormValues and _decodeForCharacter: over the bytes as a string, and
// KSDataFromUUEncodedString over them, which must also invert the encoder
// for the bytes as data. Only the documented exceptions may be raised: an
// item without "=" (KSRangeException) and text too long to decode
// ("CGIEncoding"); text whose characters have no C-string bytes raises as
// cString does.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLKeelsonExtensions.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

bool named(KSException* e, const char* name) { return strcmp(e->name()->cString(), name) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096 || !configured) return 0;
  ks::AutoreleasePool pool;
  uint32_t n = static_cast<uint32_t>(size);
  KSData* bytes = KSData::class_()->dataWithBytes_length(data, n);
  check(KSDataFromUUEncodedString(KSUUEncodedStringFromData(bytes))->isEqualToData(bytes));

  // Text without NUL bytes, as form text arrives.
  size_t textLength = size;
  if (const void* nul = memchr(data, 0, size)) textLength = static_cast<const uint8_t*>(nul) - data;
  KSString* text =
      KSString::class_()->stringWithCString_length(reinterpret_cast<const char*>(data), uint32_t(textLength));
  KSDataFromUUEncodedString(text);
  bool convertible = text && text->canBeConvertedToEncoding(_KSDefaultCStringEncoding());
  KS_DURING
    KSString* decoded = text->_decodeForCharacter('%');
    check(decoded->length() <= text->length());
  KS_HANDLER
    check(!convertible || (named(localException, "CGIEncoding") && text->length() > 1023));
  KS_ENDHANDLER
  KS_DURING
    text->_scanFormValues();
  KS_HANDLER
    check(!convertible || named(localException, "KSRangeException") || named(localException, "CGIEncoding"));
  KS_ENDHANDLER
  return 0;
}
