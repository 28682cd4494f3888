// Fuzz target for a request's URL-encoded form values: arbitrary bytes as
// the body of a POST of the URL-encoded type, read with ISO Latin-1 (which
// decodes every byte, so nothing may raise) and again with encoding
// detection on (which may raise only KSInvalidArgumentException, for bytes
// the detected encoding cannot decode). Every value is a string, and there
// are never more values than items between "&" separators.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLRequest.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

VLRequest* postOf(KSData* body) {
  KSDictionary* headers = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      KSArray::class_()->arrayWithObject(ks::str<"application/x-www-form-urlencoded">()), ks::str<"content-type">());
  return VLRequest::class_()
      ->alloc()
      ->initWithMethod_uri_httpVersion_headers_content_userInfo(
          ks::str<"POST">(), ks::str<"/cgi-bin/Velora.exe/Fuzz.vla/wa/Main">(), ks::str<"HTTP/1.1">(), headers, body,
          nullptr)
      ->autorelease();
}

uint32_t valueCount(KSDictionary* values) {
  uint32_t total = 0;
  KSArray* keys = values->allKeys();
  for (uint32_t i = 0; i < keys->count(); i++) {
    KSArray* list = ks::as<KSArray>(values->objectForKey(keys->objectAtIndex(i)));
    for (uint32_t j = 0; j < list->count(); j++) ks::as<KSString>(list->objectAtIndex(j))->length();
    total += list->count();
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  ks::AutoreleasePool pool;
  KSData* body = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
  uint32_t items = 1;
  for (size_t i = 0; i < size; i++) items += data[i] == '&';
  check(valueCount(postOf(body)->formValues()) <= (size ? items : 0));
  VLRequest* detecting = postOf(body);
  detecting->setFormValueEncodingDetectionEnabled(YES);
  KS_DURING
    check(valueCount(detecting->formValues()) <= (size ? items : 0));
  KS_HANDLER
    check(localException->name()->isEqualToString(KSInvalidArgumentException));
  KS_ENDHANDLER
  return 0;
}
