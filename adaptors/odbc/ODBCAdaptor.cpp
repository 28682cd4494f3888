// The instance side of ODBCAdaptor.
#include "adaptors/odbc/ODBCAdaptor.h"

KS_CLASS_DEFINITION(ODBCAdaptor, OVAdaptor);
KS_REGISTER_CLASS(ODBCAdaptor, {});
