// Archiving of decimal numbers: the exponent ("i"), the length ("S"), the
// sign and compact flags ("C" each), the word count ("I", 8 when written)
// and that many mantissa words ("S"). Archives come from outside: a count
// or length beyond the record's eight words is refused, and the record read
// is normalized before a number is made of it.
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRaise.h"

namespace {

using ks::sel;

id replacementObjectForCoder(KSDecimalNumber* self, SEL, KSCoder*) { return self; }
Class classForCoder(KSDecimalNumber*, SEL) { return KSDecimalNumberPlaceholder::class_(); }

void encodeWithCoder(KSDecimalNumber* self, SEL, KSCoder* coder) {
  KSDecimal d = ks::decimalOf(self);
  int32_t exponent = d._exponent;
  uint16_t length = uint16_t(d._length);
  uint8_t negative = d._isNegative, compact = d._isCompact;
  uint32_t count = 8;
  coder->encodeValueOfObrtType_at("i", &exponent);
  coder->encodeValueOfObrtType_at("S", &length);
  coder->encodeValueOfObrtType_at("C", &negative);
  coder->encodeValueOfObrtType_at("C", &compact);
  coder->encodeValueOfObrtType_at("I", &count);
  coder->encodeArrayOfObrtType_count_at("S", count, d._mantissa);
}

id initWithCoder(KSDecimalNumberPlaceholder* self, SEL, KSCoder* coder) {
  int32_t exponent = 0;
  uint16_t length = 0;
  uint8_t negative = 0, compact = 0;
  uint32_t count = 0;
  coder->decodeValueOfObrtType_at("i", &exponent);
  coder->decodeValueOfObrtType_at("S", &length);
  coder->decodeValueOfObrtType_at("C", &negative);
  coder->decodeValueOfObrtType_at("C", &compact);
  coder->decodeValueOfObrtType_at("I", &count);
  if (count > 8 || (length & 0xF) > 8)
    ks::raise(KSInconsistentArchiveException, "*** -[KSDecimalNumber initWithCoder:] %u words do not fit a decimal",
              count > 8 ? count : unsigned(length & 0xF));
  KSDecimal d{};
  coder->decodeArrayOfObrtType_count_at("S", count, d._mantissa);
  unsigned used = length & 0xF;
  // Zero words at the top would leave the divisor of a later division
  // without its leading word.
  while (used && d._mantissa[used - 1] == 0) used--;
  d._exponent = exponent;
  d._length = used;
  d._isNegative = negative != 0;
  d._isCompact = 0;
  (void)compact;  // recomputed when the number is made
  return ks::send<id>(self, sel<"initWithDecimal:">(), d);
}

}  // namespace

KS_REGISTER_CATEGORY(KSDecimalNumber, KSCoding,
                     {ks::method<replacementObjectForCoder>("replacementObjectForCoder:"),
                      ks::method<classForCoder>("classForCoder"),
                      ks::method<encodeWithCoder>("encodeWithCoder:")});
KS_REGISTER_CATEGORY(KSDecimalNumberPlaceholder, KSCoding, {ks::method<initWithCoder>("initWithCoder:")});
