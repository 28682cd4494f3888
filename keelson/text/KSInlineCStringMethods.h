// The methods of KSInlineCString that a caller outside the string classes
// may stand in for, reading the bytes itself: only while the class is found
// to run these very methods.
#pragma once

#include "runtime/obrt.h"

namespace ks {
// KSInlineCString's own getBytes:maxLength:filledLength:encoding:
// allowLossyConversion:range:remainingRange:.
IMP inlineCStringGetBytesMethod();
}  // namespace ks
