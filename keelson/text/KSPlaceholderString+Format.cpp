// The category Format on KSPlaceholderString: a formatted immutable string
// is the gap buffer a mutable string of capacity 100 would hand over after
// formatting the text, built at once around the formatted units without the
// mutable string. Like every placeholder initializer it leaves the
// placeholder as it was and answers a new string.
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatEngine.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSStringWithGap.h"

namespace {

constexpr uint32_t formattingCapacity = 100;

id initWithFormatLocaleArguments(KSPlaceholderString* self, SEL, KSString* format, id locale, KSArgList arguments) {
  ks::FormatBuffer text;
  ks::formatInto(text, format, locale, arguments);
  if (text.length() == 0) return __KSEmptyString;
  if (text.isWide()) return ks::newPackedGapBuffer(self->zoneForString, text.characters(), text.length(), formattingCapacity);
  return ks::newPackedGapBuffer(self->zoneForString, text.bytes(), text.length(), formattingCapacity);
}

}  // namespace

KS_REGISTER_CATEGORY(KSPlaceholderString, Format,
                     {ks::method<initWithFormatLocaleArguments>("initWithFormat:locale:arguments:")});
