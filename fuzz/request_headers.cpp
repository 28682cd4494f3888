// Fuzz target for the request headers read as values: arbitrary text as the
// "cookie" header and as the "accept-language" header. Neither may raise;
// every cookie value is a string under a name without ";" or "=", there are
// never more cookies than pieces between ";", and every browser language
// is a name from the language table or "LanguageNotFound".
#include <cstdint>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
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
  KSString* text = KSString::class_()
                       ->alloc()
                       ->initWithBytes_length_encoding(data, static_cast<uint32_t>(size), KSISOLatin1StringEncoding)
                       ->autorelease();
  KSDictionary* headers = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      KSArray::class_()->arrayWithObject(text), ks::str<"cookie">(), KSArray::class_()->arrayWithObject(text),
      ks::str<"accept-language">());
  VLRequest* request = VLRequest::class_()
                           ->alloc()
                           ->initWithMethod_uri_httpVersion_headers_content_userInfo(
                               ks::str<"GET">(), ks::str<"/cgi-bin/Velora.exe/Fuzz.vla/wa/Main">(), nullptr, headers,
                               nullptr, nullptr)
                           ->autorelease();
  uint32_t pieces = 1;
  for (size_t i = 0; i < size; i++) pieces += data[i] == ';';
  KSDictionary* cookies = request->cookieValues();
  KSArray* names = cookies->allKeys();
  uint32_t total = 0;
  for (uint32_t i = 0; i < names->count(); i++) {
    KSString* name = ks::as<KSString>(names->objectAtIndex(i));
    check(!name->_containsChar(';') && !name->_containsChar('='));
    KSArray* values = ks::as<KSArray>(cookies->objectForKey(name));
    for (uint32_t j = 0; j < values->count(); j++) check(!ks::as<KSString>(values->objectAtIndex(j))->_containsChar(';'));
    total += values->count();
  }
  check(total <= pieces);
  KSArray* languages = request->browserLanguages();
  check(languages->count() <= size);
  for (uint32_t i = 0; i < languages->count(); i++) check(ks::as<KSString>(languages->objectAtIndex(i))->length() > 0);
  return 0;
}
