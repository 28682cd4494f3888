// Fuzz target for the number formatter: the bytes before the first 0 byte
// are a format, the rest a typed text. The format is set, the text read,
// and a value read back is written through the format again, plainly and
// attributed; a copy and an archive round trip follow. Nothing may raise
// but the decimal calculation errors a rounding may report.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

KSString* textOf(const uint8_t* bytes, size_t n) {
  KSString* s = KSString::class_()->alloc()->initWithBytes_length_encoding(bytes, uint32_t(n), KSUTF8StringEncoding);
  return s ? s->autorelease() : KSString::class_()->string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096 || !configured) return 0;
  ks::AutoreleasePool pool;
  const uint8_t* split = static_cast<const uint8_t*>(memchr(data, 0, size));
  size_t formatLength = split ? size_t(split - data) : size;
  KSString* format = textOf(data, formatLength);
  KSString* typed = split ? textOf(split + 1, size - formatLength - 1) : format;
  KSNumberFormatter* formatter = KSNumberFormatter::class_()->alloc()->init()->autorelease();
  KS_DURING
    formatter->setFormat(format);
    check(formatter->format() != nil);
    id value = nil;
    KSString* error = nil;
    BOOL ok = formatter->getObjectValue_forString_errorDescription(&value, typed, &error);
    check(ok || error != nil);
    if (ok && value) {
      check(formatter->stringForObjectValue(value) != nil);
      check(formatter->attributedStringForObjectValue_withDefaultAttributes(value, nil) != nil);
    }
    KSNumberFormatter* copy = formatter->copyWithZone(nullptr)->autorelease();
    // Normalizing an odd format again may move its text (a suffix of
    // blanks inside the pattern), so only the copy's having a format is checked.
    check(copy->format() != nil);
    KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(formatter);
    check(ks::as<KSNumberFormatter>(KSUnarchiver::class_()->unarchiveObjectWithData(archive)) != nil);
  KS_HANDLER
    KSString* name = localException->name();
    check(name->isEqualToString(KSDecimalNumberOverflowException) ||
          name->isEqualToString(KSDecimalNumberUnderflowException) ||
          name->isEqualToString(KSDecimalNumberDivideByZeroException));
  KS_ENDHANDLER
  return 0;
}
