// Fuzz target for the encoding detector: arbitrary bytes guessed by a
// detector and through the data category with two different defaults. A
// guess is one of the rules' encodings or the fallback; the two defaults
// change only the answer that is the fallback; the shared detector's own
// fallback never changes; and no rule reads a byte past the length.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLEncodingDetector.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

bool isRuleAnswer(KSStringEncoding e) {
  switch (e) {
    case VLNoStringEncoding:
    case KSASCIIStringEncoding:
    case KSJapaneseEUCStringEncoding:
    case KSISOLatin1StringEncoding:
    case KSShiftJISStringEncoding:
    case KSUnicodeStringEncoding:
    case KSISO2022JPStringEncoding:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  ks::AutoreleasePool pool;
  KSData* bytes = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
  VLEncodingDetector* shared = VLEncodingDetector::class_()->sharedInstance();
  KSStringEncoding before = shared->fallbackEncoding();
  KSStringEncoding first = bytes->detectEncodingWithDefaultEncoding(KSISOLatin2StringEncoding);
  KSStringEncoding second = bytes->detectEncodingWithDefaultEncoding(KSWindowsCP1251StringEncoding);
  check(isRuleAnswer(first) || first == KSISOLatin2StringEncoding);
  check(first == second || (first == KSISOLatin2StringEncoding && second == KSWindowsCP1251StringEncoding));
  check(shared->fallbackEncoding() == before);
  // The rules alone, over a copy exactly as long as the input.
  std::vector<unsigned char> exact(data, data + size);
  KSStringEncoding rules = shared->_realGuessEncoding_length(exact.data(), static_cast<uint32_t>(size));
  check(isRuleAnswer(rules) || rules == before);
  return 0;
}
