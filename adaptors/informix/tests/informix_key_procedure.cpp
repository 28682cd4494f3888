// The stand-in's ov_pk_for_table: the procedure's UPDATE and SELECT on the
// calling session, so that they share whatever transaction it is in.
#include "informix_key_procedure.h"

#include <vector>

#include "platform/sqlstandin/Procedures.h"
#include "platform/sqlstandin/Session.h"
#include "platform/sqlstandin/Statement.h"

namespace ifxtest {

const char* const kKeyProcedureText =
    "create procedure ov_pk_for_table (tname varchar(32))\n"
    "returning int;\n"
    "\n"
    "    define cntr int;\n"
    "\n"
    "    update OV_SEQUENCE_TABLE set COUNTER = COUNTER + 1\n"
    "    where TABLE_NAME = tname;\n"
    "\n"
    "    select COUNTER into cntr from OV_SEQUENCE_TABLE where TABLE_NAME = tname;\n"
    "    return cntr;\n"
    "\n"
    "end procedure;\n";

void registerKeyProcedure() {
  sqlstandin::registerNativeProcedure(
      {"ov_pk_for_table", kKeyProcedureText, {{"tname", "varchar(32)"}}, {"int"},
       [](sqlstandin::Session& session, std::vector<sqlstandin::Value>& arguments,
          std::vector<sqlstandin::Value>& results, sqlstandin::SqlError* error) {
         auto update =
             session.prepare("update OV_SEQUENCE_TABLE set COUNTER = COUNTER + 1 where TABLE_NAME = ?", error);
         if (!update || !update->bind(1, arguments[0], error) ||
             update->step(error) == sqlstandin::Statement::Step::Error)
           return false;
         auto select = session.prepare("select COUNTER from OV_SEQUENCE_TABLE where TABLE_NAME = ?", error);
         if (!select || !select->bind(1, arguments[0], error)) return false;
         if (select->step(error) != sqlstandin::Statement::Step::Row) return false;
         results = {select->column(0)};
         return true;
       }});
}

}  // namespace ifxtest
