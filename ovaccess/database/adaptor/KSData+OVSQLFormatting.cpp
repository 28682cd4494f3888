// The SQL-text forms of plain values that schema and other statements write
// directly: a string as itself, a number as its stringValue, data as its
// upper-case hexadecimal digits. None of them quotes: callers that take
// values from outside go through OVSQLExpression's literals or bind variables.
#include <cstdlib>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"

namespace {

KSString* hexString(KSData* self, SEL) {
  static const char digits[] = "0123456789ABCDEF";
  uint32_t length = self->length();
  if (!length) return KSString::class_()->string();
  // Data holds at most KSDataMaximumLength bytes, so twice that fits 32 bits.
  uint32_t textLength = 2 * length;
  char* text = static_cast<char*>(malloc(textLength));
  if (!text) ks::raise(KSMallocException, "%s: no memory for %u characters", "hexString", textLength);
  const unsigned char* bytes = static_cast<const unsigned char*>(self->bytes());
  for (uint32_t i = 0; i < length; i++) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 0xF];
  }
  return KSString::class_()->alloc()->initWithCStringNoCopy_length_freeWhenDone(text, textLength, YES)->autorelease();
}

KSString* dataSQLString(KSData* self, SEL) { return self->hexString(); }
KSString* stringSQLString(KSString* self, SEL) { return self; }
KSString* numberSQLString(KSNumber* self, SEL) { return self->stringValue(); }

}  // namespace

KS_REGISTER_CATEGORY(KSData, OVSQLFormatting, {ks::method<hexString>("hexString")});
KS_REGISTER_CATEGORY(KSData, OVSQLExtras, {ks::method<dataSQLString>("sqlString")});
KS_REGISTER_CATEGORY(KSString, OVSQLExtras, {ks::method<stringSQLString>("sqlString")});
KS_REGISTER_CATEGORY(KSNumber, OVSQLExtras, {ks::method<numberSQLString>("sqlString")});
