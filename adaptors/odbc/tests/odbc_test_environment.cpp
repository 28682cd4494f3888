// The rest of the ODBC test program's environment, set before main: the
// driver manager's ini files and the PostgreSQL fixture's state file.
// A variable the caller already set stands, so a run can point elsewhere.
#include <stdlib.h>

namespace {

[[maybe_unused]] const bool odbcEnvironmentSet = [] {
  setenv("ODBCSYSINI", ODBCTEST_INI_DIR, 0);
  setenv("ODBCINI", ODBCTEST_INI_DIR "/odbc.ini", 0);
  setenv("TARVO_POSTGRES_STATE", ODBCTEST_POSTGRES_STATE, 0);
  return true;
}();

}  // namespace
