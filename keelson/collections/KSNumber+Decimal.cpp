// The decimal value of any number: its text form read back as a decimal
// record, so a number converts to the digits it prints.
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"

namespace {

KSDecimal decimalValue(KSNumber* self, SEL) { return self->stringValue()->decimalValue(); }

}  // namespace

KS_REGISTER_CATEGORY(KSNumber, KSDecimalValue, {ks::method<decimalValue>("decimalValue")});
