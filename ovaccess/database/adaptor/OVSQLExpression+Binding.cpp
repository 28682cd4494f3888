// Bind variables of OVSQLExpression: the keys of a bind-variable dictionary,
// which concrete expression classes fill and adaptor channels read.
#include "keelson/text/KSConstantString.h"

KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableNameKey, "BindVariableName");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariablePlaceHolderKey, "BindVariablePlaceholder");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableAttributeKey, "BindVariableAttribute");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableValueKey, "BindVariableValue");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableColumnKey, "BindVariableColumn");
