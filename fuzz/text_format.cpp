// Fuzzes the format engine with format text from the fuzzer and a fixed
// list of typed arguments: every conversion, positional numbers, widths and
// precisions from arguments, wrong kinds and missing arguments. The same
// characters are formatted once as an 8-bit format and once as a 16-bit
// one; the two texts must be equal. Widths and precisions are kept below
// 1000 (no run of more than three digits, small integer arguments) so that
// an input cannot ask for gigabytes of padding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatEngine.h"
#include "keelson/text/KSPlaceholderString.h"

// A locale whose decimal separator is a comma; it also describes itself
// through descriptionWithLocale:.
struct FuzzFormatLocale : KSObject {
  KS_CLASS_FACE(FuzzFormatLocale)
};

namespace {

id localeObjectForKey(FuzzFormatLocale*, SEL, id) { return ks::str<",">(); }
KSString* localeDescription(FuzzFormatLocale*, SEL, id locale) {
  return locale ? ks::str<"locale">() : ks::str<"no locale">();
}

bool hasLongNumber(const uint8_t* data, size_t size) {
  size_t run = 0;
  for (size_t i = 0; i < size; i++) {
    run = data[i] >= '0' && data[i] <= '9' ? run + 1 : 0;
    if (run > 3) return true;
  }
  return false;
}

}  // namespace

KS_CLASS_DEFINITION(FuzzFormatLocale, KSObject);
KS_REGISTER_CLASS(FuzzFormatLocale, {ks::method<localeObjectForKey>("objectForKey:"),
                                     ks::method<localeDescription>("descriptionWithLocale:")});

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096 || hasLongNumber(data, size)) return 0;
  ks::AutoreleasePool pool;
  static id locale = FuzzFormatLocale::class_()->alloc();
  static int target = 0;
  ks::FormatArgs<int, int, int, double, const char*, id, id, long, short, long double, const void*, unsigned char,
                 float, int*, KSString*, unsigned long long>
      args(42, 5, -3, 3.14159, "text", ks::str<"object">(), nil, 700L, short(-2), 2.5L,
           &target, 'A', 0.25f, &target, ks::stringFromText("\u263a"), 999ULL);

  auto count = static_cast<uint32_t>(size);
  KSString* narrow = KSAutorelease(_KSNewInlineCString(reinterpret_cast<const char*>(data), count, nullptr));
  std::vector<unichar> characters(size);
  for (size_t i = 0; i < size; i++) characters[i] = ks::widenInternalByte(data[i]);
  auto* placeholder = KSString::class_()->allocWithZone(nullptr);
  KSString* wide = KSAutorelease(
      placeholder->initWithCharacters_length(characters.data(), count));

  for (id withLocale : {static_cast<id>(nil), locale}) {
    ks::FormatBuffer fromNarrow, fromWide;
    ks::formatInto(fromNarrow, narrow, withLocale, args.list());
    ks::formatInto(fromWide, wide, withLocale, args.list());
    if (fromNarrow.length() != fromWide.length()) __builtin_trap();
    for (uint32_t i = 0; i < fromNarrow.length(); i++)
      if (fromNarrow.characterAt(i) != fromWide.characterAt(i)) __builtin_trap();
  }
  if (target != 0) __builtin_trap();  // %n writes nothing
  return 0;
}
