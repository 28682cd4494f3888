// A C++ long is 64 bits here (type q or Q) where the wire's integers are
// 32: a number whose value fits goes out as an int or unsigned int, and one
// that does not is refused as the type itself would be. (The base library
// makes a number of the smallest type that holds its value, so a q holds a
// value beyond the ints, possibly within the unsigned ones.)
#include <cstdint>

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"

namespace {

using ks::sel;

id narrowedNumber(KSNumber* self, SEL, KSCoder* coder) {
  const char* type = self->obrtType();
  if (type && type[0] == 'q' && !type[1]) {
    long long value = self->longLongValue();
    if (value >= INT32_MIN && value <= INT32_MAX) return KSNumber::class_()->numberWithInt(int(value));
    if (value >= 0 && value <= UINT32_MAX) return KSNumber::class_()->numberWithUnsignedInt(unsigned(value));
  } else if (type && type[0] == 'Q' && !type[1]) {
    unsigned long long value = self->unsignedLongLongValue();
    if (value <= UINT32_MAX) return KSNumber::class_()->numberWithUnsignedInt(unsigned(value));
  } else {
    return ks::send<id>(self, sel<"replacementObjectForCoder:">(), coder);
  }
  ks::raise(KSGenericException, "encodeValueOfObrtType:at: unsupported type %s", type);
}

}  // namespace

KS_REGISTER_CATEGORY(KSNumber, OVReferenceRecordingCoding,
                     {ks::method<narrowedNumber>("replacementObjectForReferenceRecordingCoder:")});
