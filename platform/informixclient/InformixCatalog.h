// The system catalog the Informix face declares on the engine: the views
// informix.systables (tabid 99 the version row, whose owner is the
// server's version; tables from 100 with their owners), syscolumns (coltype
// with 256 for NOT NULL, collength encoded as a describe encodes it),
// sysindexes (part1 to part16 the columns' numbers, 0 past the last),
// sysconstraints and sysreferences over the engine's constraint records. A
// foreign key, recorded but without an index of its own, shows as a
// duplicate-key index named after its constraint.
#pragma once

#include <cstddef>

namespace informixclient {

// Declares the catalog once per process, before the first connect.
void declareInformixCatalog();

// The names of the records of the owners of tables (and views) and of
// procedures in every database.
inline constexpr const char* tableOwnersTable = "standin_table_owners";
inline constexpr const char* procedureOwnersTable = "standin_procedure_owners";
// And of procedures' texts in pieces (procid, seqno, data), as
// sysprocbody shows them.
inline constexpr const char* procedureBodyTable = "standin_procedure_body";
inline constexpr size_t procedurePieceLength = 256;

}  // namespace informixclient
