// The byte-text helpers shared by the web library's buffer-backed strings.
#include "velora/server/VLByteText.h"

#include <cstring>

#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"

namespace vl {

void copyCStringRange(const char* className, const char* text, uint32_t total, char* buffer, uint32_t maxLength,
                      KSRange range, KSRange* remaining) {
  if (range.location > total || range.length > total - range.location)
    KSException::class_()->raise_format(
        KSRangeException,
        ks::str<"<%s>: Range (%d, %d) passed to getCString:maxLength:range:remainingRange: out of bounds (%d, %d).">(),
        className, range.location, range.length, 0, total);
  uint32_t copied = range.length < maxLength ? range.length : maxLength;
  memcpy(buffer, text + range.location, copied);
  buffer[copied] = '\0';
  if (remaining) *remaining = KSRange{range.location + copied, range.length - copied};
}

BOOL bytesEqualString(const char* text, uint32_t length, KSString* other) {
  if (!other->canBeConvertedToEncoding(_KSDefaultCStringEncoding())) return NO;
  uint32_t n = other->cStringLength();
  return n == length && memcmp(other->cString(), text, n) == 0 ? YES : NO;
}

}  // namespace vl
