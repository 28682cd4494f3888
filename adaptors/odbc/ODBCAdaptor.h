// ODBCAdaptor, the adaptor of the name "ODBC": it reaches any data source
// an ODBC driver manager can, and caches each data source's driver and type
// information inside connection dictionaries.
#pragma once

#include "ovaccess/database/adaptor/OVAdaptor.h"

struct ODBCAdaptor : OVAdaptor {
  KS_CLASS_FACE(ODBCAdaptor)
};
