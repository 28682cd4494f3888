// Bind variables of OVSQLExpression: the keys of a bind-variable dictionary,
// which concrete expression classes fill and adaptor channels read.
#include "keelson/text/KSConstantString.h"

// Declared here as well as in OVSQLExpression.h, so the definitions below
// have external linkage whichever header this file reaches.
extern "C" {
extern KSString* const OVBindVariableNameKey;
extern KSString* const OVBindVariablePlaceHolderKey;
extern KSString* const OVBindVariableAttributeKey;
extern KSString* const OVBindVariableValueKey;
extern KSString* const OVBindVariableColumnKey;
}

KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableNameKey, "BindVariableName");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariablePlaceHolderKey, "BindVariablePlaceholder");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableAttributeKey, "BindVariableAttribute");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableValueKey, "BindVariableValue");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableColumnKey, "BindVariableColumn");
