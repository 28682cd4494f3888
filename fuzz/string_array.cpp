// Fuzz target for the string array's readers of outside bytes: the bytes as
// a UTF-8 buffer (every element read, a pattern matched, a vector selected)
// and through the plain, RTF and HTML word readers. A buffer not ending in
// 0 must raise KSInternalInconsistencyException; nothing else may raise,
// and the word readers must answer distinct words of letters, digits and "_".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSStringArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSLog.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

void readBuffer(KSData* bytes, size_t size, const uint8_t* data) {
  KSStringArray* array = KSStringArray::class_()->stringArrayWithUTF8Data(bytes);
  bool raised = false;
  KS_DURING
    uint32_t n = array->count();
    for (uint32_t i = 0; i < n; i++) {
      KSString* s = ks::as<KSString>(array->objectAtIndex(i));
      uint32_t length = s->length();
      if (length) s->characterAtIndex(length - 1);
      s->hash();
    }
    KSString* pattern = KSString::class_()->alloc()->initWithBytes_length_encoding(data, size < 3 ? size : 3, 4);
    for (uint32_t option = 0; option < 3; option++) {
      KSData* vector = array->bitVectorMatchingString_option(pattern, option);
      if (vector) check(array->stringArrayWithBitVector(vector)->count() > 0);
    }
    KSRelease(pattern);
    array->stringArrayWithBitVector(bytes);
  KS_HANDLER
    raised = true;
    check(localException->name()->isEqualToString(KSInternalInconsistencyException));
  KS_ENDHANDLER
  check(raised == (size > 0 && data[size - 1] != 0));
}

bool isWordByte(uint8_t c) { return c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

void checkWords(KSStringArray* words) {
  std::set<std::string> seen;
  ks::stringarray::eachString(words, [&](const char* s, uint32_t n, uint32_t) {
    check(n > 0 && !(s[0] >= '0' && s[0] <= '9'));
    for (uint32_t i = 0; i < n; i++) check(isWordByte(static_cast<uint8_t>(s[i])));
    check(seen.insert(std::string(s, n)).second);
    return true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  ks::AutoreleasePool pool;
  KSData* bytes = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
  readBuffer(bytes, size, data);
  uint32_t convertCase = size ? data[0] % 3 : 0;
  bool ascii = true;
  for (size_t i = 0; i < size && ascii; i++) ascii = data[i] < 0x80;
  KSStringArray* rtf = KSStringArray::class_()->alloc()->initWithWordsOfRTFData_convertCase(bytes, convertCase);
  KSStringArray* html = KSStringArray::class_()->alloc()->initWithWordsOfHTMLData_convertCase(bytes, convertCase);
  KSStringArray* plain = KSStringArray::class_()->alloc()->initWithWordsOfData_convertCase_locale(bytes, convertCase, nil);
  checkWords(rtf);
  checkWords(html);
  if (ascii) checkWords(plain);
  KSRelease(rtf);
  KSRelease(html);
  KSRelease(plain);
  return 0;
}
