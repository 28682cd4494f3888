// The three questions the reference-recording coder asks of every object
// it writes: whether its class keeps reference numbers across messages,
// what goes on the wire in its place and under which class. By default an
// object answers as it answers every coder; the classes that differ on
// this coder answer in their own categories below.
#include <cstdint>

#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "ovcontrol/OVKeyGlobalID.h"

namespace {

using ks::sel;

BOOL recordsNoReferences(Class, SEL) { return NO; }
BOOL recordsReferences(Class, SEL) { return YES; }

id replacementObject(KSObject* self, SEL, KSCoder* coder) {
  return ks::send<id>(self, sel<"replacementObjectForCoder:">(), coder);
}

Class codedClass(KSObject* self, SEL) { return ks::send<Class>(self, sel<"classForCoder">()); }

// A C++ long is 64 bits here (type q or Q) where the wire's integers are
// 32: a value that fits goes out as an int or unsigned int, and one that
// does not is refused as the type itself would be. (The base library
// makes a number of the smallest type that holds its value, so a q holds
// a value beyond the ints, possibly within the unsigned ones.)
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

// A decimal number travels as itself, not as the placeholder that reads
// other archives.
Class decimalClass(KSDecimalNumber*, SEL) { return KSDecimalNumber::class_(); }

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVReferenceRecordingCoding,
                     {ks::method<replacementObject>("replacementObjectForReferenceRecordingCoder:"),
                      ks::method<codedClass>("classForReferenceRecordingCoder")},
                     {ks::method<recordsNoReferences>("shouldRecordCodingReferences")});
KS_REGISTER_CATEGORY(OVKeyGlobalID, OVReferenceRecordingCoding, {},
                     {ks::method<recordsReferences>("shouldRecordCodingReferences")});
KS_REGISTER_CATEGORY(KSNumber, OVReferenceRecordingCoding,
                     {ks::method<narrowedNumber>("replacementObjectForReferenceRecordingCoder:")});
KS_REGISTER_CATEGORY(KSDecimalNumber, OVReferenceRecordingCoding,
                     {ks::method<decimalClass>("classForReferenceRecordingCoder")});
