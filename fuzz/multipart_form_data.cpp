// Fuzz target for the multipart reader: the input up to its first line
// feed is the request's content-type header, the rest its body. Reading the
// form values may not raise or read outside the body; every value is a
// string or data, and no data value is longer than the body.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLRequest.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  ks::AutoreleasePool pool;
  const auto* end = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
  size_t typeLength = end ? static_cast<size_t>(end - data) : size;
  size_t bodyStart = end ? typeLength + 1 : size;
  KSString* type = KSAutorelease(KSString::class_()->alloc()->initWithBytes_length_encoding(
      data, static_cast<uint32_t>(typeLength), KSISOLatin1StringEncoding));
  KSMutableDictionary* headers = KSMutableDictionary::class_()->dictionary();
  headers->setObject_forKey(KSArray::class_()->arrayWithObject(type), ks::str<"content-type">());
  KSData* body = KSData::class_()->dataWithBytes_length(data + bodyStart, static_cast<uint32_t>(size - bodyStart));
  VLRequest* request = KSAutorelease(VLRequest::class_()->alloc()->initWithMethod_uri_httpVersion_headers_content_userInfo(
      ks::str<"POST">(), ks::str<"/cgi-bin/Velora.exe/Fuzz.vla/wa/up">(), ks::str<"HTTP/1.1">(), headers, body, nil));
  KSDictionary* values = request->formValues();
  if (!values) return 0;  // not a form type
  KSArray* keys = values->allKeys();
  for (uint32_t i = 0; i < keys->count(); i++) {
    KSArray* list = ks::as<KSArray>(values->objectForKey(keys->objectAtIndex(i)));
    check(list && list->count() > 0);
    for (uint32_t j = 0; j < list->count(); j++) {
      id value = list->objectAtIndex(j);
      if (ks::rootFace(value)->isKindOfClass(KSData::class_()))
        check(ks::as<KSData>(value)->length() <= body->length());
      else
        check(ks::rootFace(value)->isKindOfClass(KSString::class_()));
    }
  }
  return 0;
}
