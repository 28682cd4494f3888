// Fuzz target for the readers of decimal text: arbitrary bytes read by
// _KSCStringToDecimal, scanned from a string by KSScanner's scanDecimal:
// and made into a decimal number with a locale whose separator is a comma
// or a point (the first byte chooses). Beyond memory safety it checks what
// must hold for any input: a reader uses no byte past the text, a failed
// scan leaves the location alone, and a number read back from its written
// text compares equal to it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzzing.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSDecimalText.h"
#include "keelson/text/KSScanner.h"

namespace {

using fuzzing::check;

// Written with separator and read back, decimal is the same number.
void checkRoundTrip(const KSDecimal& decimal) {
  char buffer[200];
  const char* written = decimaltostr(&decimal, '.', buffer, sizeof buffer);
  const char* end = nullptr;
  KSDecimal back = _KSCStringToDecimal(written, &end);
  check(*end == '\0');
  check(KSDecimalCompare(&back, &decimal) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  bool comma = data[0] & 1;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const char* end = nullptr;
  KSDecimal read = _KSCStringToDecimal(text.c_str(), &end);
  check(end >= text.c_str() && end <= text.c_str() + strlen(text.c_str()));
  if (end != text.c_str()) checkRoundTrip(read);

  ks::AutoreleasePool pool;
  KSString* string = KSString::class_()->stringWithCString_length(text.data(), uint32_t(text.size()));
  KSDictionary* locale =
      KSDictionary::class_()->dictionaryWithObject_forKey(comma ? ks::str<",">() : ks::str<".">(), KSDecimalSeparator);
  KSScanner* scanner = KSScanner::class_()->scannerWithString(string);
  scanner->setLocale(locale);
  uint32_t length = string->length();
  while (!scanner->isAtEnd()) {
    uint32_t before = scanner->scanLocation();
    KSDecimal scanned{};
    if (scanner->scanDecimal(&scanned)) {
      check(scanner->scanLocation() > before && scanner->scanLocation() <= length);
      checkRoundTrip(scanned);
    } else {
      check(scanner->scanLocation() == before);
      scanner->setScanLocation(before + 1);
    }
  }

  KSDecimalNumber* number = KSDecimalNumber::class_()->decimalNumberWithString_locale(string, locale);
  KSDecimal value = number->decimalValue();
  KSString* description = number->descriptionWithLocale(locale);
  KSDecimalNumber* again = KSDecimalNumber::class_()->decimalNumberWithString_locale(description, locale);
  KSDecimal back = again->decimalValue();
  check(KSDecimalCompare(&back, &value) == 0);
  return 0;
}
