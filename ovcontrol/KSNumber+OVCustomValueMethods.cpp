// The categories OVCustomValueMethods and OVEquality of KSNumber: numbers
// of attributes of custom types read from text, and their text. A number is read from a string by the C library's rules for
// the type code's kind; l and L are 32-bit codes, as in stored archives.
#include <cstdint>
#include <cstdlib>

#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"

namespace {

// The number whose first type character says how to read string, or nil
// when the type is empty or of no kind known here.
id numberWithStringType(Class self, SEL, KSString* string, KSString* type) {
  if (!type || type->length() == 0) return nil;
  const char* text = string ? string->cString() : "0";
  auto* numbers = ks::asClass<KSNumber>(self);
  switch (type->characterAtIndex(0)) {
    case 'c': return numbers->numberWithChar(static_cast<char>(atoi(text)));
    case 'C': return numbers->numberWithUnsignedChar(static_cast<unsigned char>(atoi(text)));
    case 's': return numbers->numberWithShort(static_cast<short>(atoi(text)));
    case 'S': return numbers->numberWithUnsignedShort(static_cast<unsigned short>(atoi(text)));
    case 'i': return numbers->numberWithInt(atoi(text));
    case 'I': return numbers->numberWithUnsignedInt(static_cast<unsigned>(atoi(text)));
    case 'l': return numbers->numberWithInt(static_cast<int32_t>(atol(text)));
    case 'L': return numbers->numberWithUnsignedInt(static_cast<uint32_t>(atol(text)));
    case 'f': return numbers->numberWithFloat(static_cast<float>(atof(text)));
    case 'd': return numbers->numberWithDouble(atof(text));
    case 'q': return numbers->numberWithLongLong(atoll(text));
    case 'Q': return numbers->numberWithUnsignedLongLong(strtoull(text, nullptr, 10));
    default: return nil;
  }
}

id string(KSNumber* self, SEL) { return self->stringValue(); }

}  // namespace

KS_REGISTER_CATEGORY(KSNumber, OVCustomValueMethods, {},
                     {ks::method<numberWithStringType>("__numberWithString:type:")});
KS_REGISTER_CATEGORY(KSNumber, OVEquality, {ks::method<string>("string")});
