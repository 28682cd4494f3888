// The value class an attribute's values are made and checked with, shared
// by the value categories of OVAttribute: the class named by the value
// class name, kept in _valueClass once found; nil while the name names no
// loaded class, so nothing is kept for such a name.
#pragma once

#include "runtime/obrt_types.h"

struct OVAttribute;

namespace ov {

Class keptValueClass(OVAttribute* attribute);

// OVAttribute's own adaptorValueByConvertingAttributeValue:, so that the
// validation can tell a class that still runs it from one that overrides it.
IMP stockAdaptorValueConversion();

}  // namespace ov
