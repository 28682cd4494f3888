// The data dictionary the Oracle face declares on the engine, as the
// Oracle adaptor's model description reads it: USER_TABLES (the tables the
// logon's user created), USER_CONSTRAINTS (their primary keys "P" and
// foreign keys "R", a foreign key's R_CONSTRAINT_NAME the primary key of
// the table it refers to), USER_CONS_COLUMNS (the constraints' columns with
// their POSITION from 1) and ALL_OBJECTS (every recorded table, and every
// procedure as FUNCTION or PROCEDURE by its native's declaration, with its
// owner). Owners are user names in capitals, as the server writes them.
#pragma once

#include "platform/oraclecall/Logon.h"
#include "platform/sqlstandin/Statement.h"

namespace oraclecall {

// Declares the dictionary once per process, before the first logon.
void declareOracleCatalog();

// After a statement ran: a CREATE TABLE, PROCEDURE or FUNCTION records the
// logon's user as the object's owner, a DROP forgets the owner. Answers 0
// or the code of the failure.
int recordOwnership(Logon& logon, const sqlstandin::Statement& statement);

}  // namespace oraclecall
