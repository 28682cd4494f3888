// The category Values on KSString: the number at the start of a string,
// after white space, read by the scanner's numeric functions (integers
// saturate at the limits of int; a double is correctly rounded, '.' being
// the decimal point). Text without a number gives 0.
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSScanner.h"
#include "keelson/text/KSString.h"

namespace {

KSCharacterSet* whiteSpace() { return KSCharacterSet::class_()->whitespaceCharacterSet(); }

int intValue(KSString* self, SEL) {
  uint32_t location = 0;
  int value = 0;
  return _KSScanIntFromString(self, whiteSpace(), &value, &location) ? value : 0;
}

double doubleValue(KSString* self, SEL) {
  uint32_t location = 0;
  double value = 0.0;
  return _KSScanDoubleFromString(self, whiteSpace(), &value, &location, nil) ? value : 0.0;
}

float floatValue(KSString* self, SEL) { return static_cast<float>(self->doubleValue()); }

}  // namespace

KS_REGISTER_CATEGORY(KSString, Values,
                     {
                         ks::method<intValue>("intValue"),
                         ks::method<doubleValue>("doubleValue"),
                         ks::method<floatValue>("floatValue"),
                     });
