// Numbers read back from their text: the rule of KSNumber's initWithString:
// and the key-value archives' reading by recorded class. Both answer a new
// number the caller owns, or nil.
#pragma once

#include "runtime/obrt_types.h"

struct KSNumber;
struct KSString;

extern "C" {
// An integer number when text is an integer's exact text, else a double
// number when it is a double's, else a KSDecimalNumber read from it.
KSNumber* OVNewNumberFromText(KSString* text);
// The number text was written from by a number of class numberClass: a
// decimal number (or subclass) as a decimal, the integer kinds at their
// width, floats and doubles as such; any other class by the rule above.
KSNumber* OVNewNumberOfClassFromText(Class numberClass, KSString* text);
}
