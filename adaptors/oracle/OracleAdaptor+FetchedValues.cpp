// What OracleAdaptor makes of fetched values before they reach objects: CHAR
// padding dropped, numbers rounded to the attribute's scale, dates copied.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "adaptors/oracle/OracleAdaptor.h"
#include "keelson/objects/KSDecimal.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"

namespace {

id fetchedString(OracleAdaptor*, SEL, KSString* value, OVAttribute* attribute) {
  uint32_t length = value->length();
  if (length == 0) return nil;
  if (value->characterAtIndex(length - 1) != ' ') return value;
  KSString* type = attribute->externalType();
  if (!type || !type->isEqualToString(ks::str<"CHAR">())) return value;
  while (length > 0 && value->characterAtIndex(length - 1) == ' ') length--;
  return length == 0 ? nil : value->substringToIndex(length);
}

// "%*.*f" prints every digit left of the point, over 300 of them for 1e300,
// so the text is measured before it is made.
double roundedAsPrinted(double value, int width, int scale) {
  int needed = std::snprintf(nullptr, 0, "%*.*f", width, scale, value);
  if (needed < 0) return value;
  std::string text(size_t(needed) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%*.*f", width, scale, value);
  return std::strtod(text.c_str(), nullptr);
}

id fetchedNumber(OracleAdaptor*, SEL, id value, OVAttribute* attribute) {
  uint32_t precision = attribute->precision();
  if (precision == 0) return value;
  int32_t scale = attribute->scale();
  if (ks::rootFace(value)->isKindOfClass(KSDecimalNumber::class_())) {
    KSDecimal decimal = ks::as<KSDecimalNumber>(value)->decimalValue();
    KSDecimal rounded;
    KSDecimalRound(&rounded, &decimal, int16_t(scale), KSRoundPlain);
    return KSDecimalNumber::class_()->decimalNumberWithDecimal(rounded);
  }
  double printed = roundedAsPrinted(ks::as<KSNumber>(value)->doubleValue(), int(precision), int(scale));
  return KSNumber::class_()->numberWithDouble(printed);
}

id fetchedDate(OracleAdaptor*, SEL, id value, OVAttribute*) { return KSAutorelease(ks::rootFace(value)->copy()); }

id fetchedData(OracleAdaptor*, SEL, id value, OVAttribute*) { return value; }

}  // namespace

KS_REGISTER_CATEGORY(OracleAdaptor, FetchedValues,
                     {
                         ks::method<fetchedString>("fetchedValueForStringValue:attribute:"),
                         ks::method<fetchedNumber>("fetchedValueForNumberValue:attribute:"),
                         ks::method<fetchedDate>("fetchedValueForDateValue:attribute:"),
                         ks::method<fetchedData>("fetchedValueForDataValue:attribute:"),
                     });
