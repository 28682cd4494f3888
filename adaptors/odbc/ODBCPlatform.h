// The driver manager's interface, for every file of the ODBC adaptor: include
// this, never <sql.h> or <sqlext.h> directly. Those headers define BOOL as a
// macro for int, which would rename the runtime's own BOOL in every header
// read after them; the macro goes again here, whatever the include order.
#pragma once

#include <sql.h>
#include <sqlext.h>

#undef BOOL
