// What the qualifier classes share: key-path validation against class
// descriptions, the text of a constant in a description, and turning a
// stored operator name back into a selector through the selector filter.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSString;

namespace ov {
// Nil when path is valid from classDescription, else an exception (not raised).
id validateQualifierKeyPath(KSString* path, id classDescription);
// The text of a qualifier's constant: nil for the null object, quoted
// strings, plain numbers, $name for variables, (Class)'text' for the rest.
KSString* qualifierValueText(id value);
// The name an operator is stored under; nil for no selector.
KSString* storedOperatorName(SEL selector);
// The operator a decoded qualifier takes: no selector for nil, and
// KSInconsistentArchiveException when the selector filter refuses the name.
SEL decodedOperator(KSString* name);
}  // namespace ov
