// A decimal number travels as itself, not as the placeholder class that
// reads other archives: the client maps the decimal class by its own name.
#include "keelson/collections/KSDecimalNumber.h"

namespace {

Class decimalClass(KSDecimalNumber*, SEL) { return KSDecimalNumber::class_(); }

}  // namespace

KS_REGISTER_CATEGORY(KSDecimalNumber, OVReferenceRecordingCoding,
                     {ks::method<decimalClass>("classForReferenceRecordingCoder")});
