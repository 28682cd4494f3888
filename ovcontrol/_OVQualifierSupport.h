// What the qualifier classes and sort orderings share: key-path validation
// against class descriptions, the text of a constant in a description,
// turning a stored operator name back into a selector through the selector
// filter, and refusing decoded parts that lead back to the qualifier.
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
// Whether qualifier is decoded, or lies below it through arrays and the
// parts of And, Or and Not qualifiers: an initWithCoder: refuses such a
// part, as the qualifier would then recurse without end. A coder may hand
// back an ancestor still being decoded; its parts are not set yet, so the
// walk ends there.
bool partsReach(id decoded, id qualifier);
}  // namespace ov
