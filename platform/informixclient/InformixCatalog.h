// The system catalog the Informix face declares on the engine: the views
// informix.systables (tabid 99 the version row, whose owner is the
// server's version; tables from 100 with their owners), syscolumns (coltype
// with 256 for NOT NULL, collength encoded as a describe encodes it),
// sysindexes (part1 to part16 the columns' numbers, 0 past the last),
// sysconstraints and sysreferences over the engine's constraint records. A
// foreign key, recorded but without an index of its own, shows as a
// duplicate-key index named after its constraint.
#pragma once

namespace informixclient {

// Declares the catalog once per process, before the first connect.
void declareInformixCatalog();

// The name of the record of tables' owners in every database.
inline constexpr const char* tableOwnersTable = "standin_table_owners";

}  // namespace informixclient
