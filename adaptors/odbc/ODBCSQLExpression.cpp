// The ODBC dialect of OVSQLExpression.
#include "adaptors/odbc/ODBCSQLExpression.h"

KS_CLASS_DEFINITION(ODBCSQLExpression, OVSQLExpression);
KS_REGISTER_CLASS(ODBCSQLExpression, {});
