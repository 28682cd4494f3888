#include "platform/informixclient/InformixCatalog.h"

#include <mutex>
#include <string>

#include "platform/informixclient/InformixClient.h"
#include "platform/informixclient/TypeCodes.h"
#include "platform/sqlstandin/CatalogViews.h"
#include "platform/sqlstandin/Session.h"

namespace informixclient {

namespace {

using sqlstandin::Value;

// A column the catalog cannot type reads as VARCHAR(255).
ServerType columnType(const std::vector<Value>& arguments) {
  const auto* declared = std::get_if<std::string>(&arguments[0]);
  std::optional<ServerType> type = declared ? serverTypeOf(*declared) : std::nullopt;
  return type ? *type : ServerType{IFX_VARCHAR, 255};
}

std::string partColumns() {
  std::string parts;
  for (int part = 1; part <= 16; ++part) {
    parts += ", coalesce((SELECT cid + 1 FROM pragma_index_info(l.name) WHERE seqno = " + std::to_string(part - 1) +
             "), 0) AS part" + std::to_string(part);
  }
  return parts;
}

std::string foreignKeyParts() {
  std::string parts;
  for (int part = 1; part <= 16; ++part) {
    parts +=
        ", coalesce((SELECT c.cid + 1 FROM main.standin_constraint_columns cc, pragma_table_info(t.tabname) c"
        " WHERE cc.constraint_name = k.name AND cc.position = " +
        std::to_string(part) + " AND c.name = cc.column_name COLLATE NOCASE), 0) AS part" + std::to_string(part);
  }
  return parts;
}

// The catalog's own tables, numbered from 1 below the version row.
const char* const catalogTableNames[] = {"systables",      "syscolumns",    "sysindexes", "sysconstraints",
                                         "sysreferences", "sysprocedures", "sysprocbody"};

std::string catalogTables() {
  std::string rows;
  int tabid = 1;
  for (const char* name : catalogTableNames)
    rows += std::string(" UNION ALL SELECT '") + name + "', 'informix', " + std::to_string(tabid++) + ", 'T'";
  return rows;
}

}  // namespace

void declareInformixCatalog() {
  static std::once_flag once;
  std::call_once(once, [] {
    using sqlstandin::Dialect;
    sqlstandin::declareCatalogFunction(
        Dialect::Informix, {"informix_version", 0, [](const sqlstandin::Session& session, const std::vector<Value>&) {
                              return Value(session.server().setting("version", "7.30"));
                            }});
    sqlstandin::declareCatalogFunction(
        Dialect::Informix, {"informix_coltype", 2, [](const sqlstandin::Session&, const std::vector<Value>& arguments) {
                              const auto* notNull = std::get_if<int64_t>(&arguments[1]);
                              return Value(int64_t{columnType(arguments).code + (notNull && *notNull ? 256 : 0)});
                            }});
    sqlstandin::declareCatalogFunction(
        Dialect::Informix,
        {"informix_collength", 1, [](const sqlstandin::Session&, const std::vector<Value>& arguments) {
           return Value(int64_t{columnType(arguments).length});
         }});
    sqlstandin::declareCatalogView(
        Dialect::Informix, "informix.systables",
        "SELECT ' VERSION' AS tabname, informix_version() AS owner, 99 AS tabid, 'T' AS tabtype" + catalogTables() +
        " UNION ALL SELECT s.name, coalesce(o.owner, 'informix'), s.rowid + 99,"
        " CASE s.type WHEN 'view' THEN 'V' ELSE 'T' END"
        " FROM main.sqlite_schema s LEFT JOIN main." +
            std::string(tableOwnersTable) +
            " o ON o.table_name = s.name"
            " WHERE s.type IN ('table', 'view') AND s.name NOT LIKE 'standin\\_%' ESCAPE '\\'"
            " AND s.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    sqlstandin::declareCatalogView(
        Dialect::Informix, "informix.syscolumns",
        "SELECT c.name AS colname, t.tabid AS tabid, c.cid + 1 AS colno, informix_coltype(c.type, c.\"notnull\") AS "
        "coltype,"
        " informix_collength(c.type) AS collength FROM \"informix.systables\" t, pragma_table_info(t.tabname) c"
        " WHERE t.tabid >= 100");
    sqlstandin::declareCatalogView(
        Dialect::Informix, "informix.sysindexes",
        "SELECT CASE WHEN l.origin = 'c' THEN l.name ELSE ' ' || t.tabid || '_' || l.seq END AS idxname,"
        " t.owner AS owner, t.tabid AS tabid, CASE WHEN l.\"unique\" THEN 'U' ELSE 'D' END AS idxtype" +
            partColumns() +
            " FROM \"informix.systables\" t, pragma_index_list(t.tabname) l WHERE t.tabid >= 100"
            " UNION ALL SELECT k.name, t.owner, t.tabid, 'D'" +
            foreignKeyParts() +
            " FROM main.standin_constraints k, \"informix.systables\" t"
            " WHERE k.kind = 'R' AND t.tabname = k.table_name COLLATE NOCASE");
    sqlstandin::declareCatalogView(
        Dialect::Informix, "informix.sysconstraints",
        "SELECT k.rowid AS constrid, k.name AS constrname, t.owner AS owner, t.tabid AS tabid, k.kind AS constrtype,"
        " k.name AS idxname FROM main.standin_constraints k, \"informix.systables\" t"
        " WHERE t.tabname = k.table_name COLLATE NOCASE");
    sqlstandin::declareCatalogView(
        Dialect::Informix, "informix.sysreferences",
        "SELECT k.rowid AS constrid, p.rowid AS \"primary\", pt.tabid AS ptabid"
        " FROM main.standin_constraints k LEFT JOIN main.standin_constraints p ON p.name = k.referenced_name"
        " LEFT JOIN \"informix.systables\" pt ON pt.tabname = k.referenced_table COLLATE NOCASE WHERE k.kind = 'R'");
    sqlstandin::declareCatalogView(
        Dialect::Informix, "informix.sysprocedures",
        "SELECT p.name AS procname, coalesce(o.owner, 'informix') AS owner, p.rowid AS procid"
        " FROM main.standin_procedures p LEFT JOIN main." +
            std::string(procedureOwnersTable) + " o ON o.procedure_name = p.name");
    // The pieces are kept in a table of their own (StatementCalls.cpp), so
    // that data has a declared type: typed by a first row's value, a short
    // first piece would cut the longer ones after it.
    sqlstandin::declareCatalogView(Dialect::Informix, "informix.sysprocbody",
                                   "SELECT procid, seqno, 'T' AS datakey, data FROM main." +
                                       std::string(procedureBodyTable));
    // The model description's procedure queries name these two unqualified.
    for (const char* name : {"sysprocedures", "sysprocbody"})
      sqlstandin::declareCatalogView(Dialect::Informix, name, std::string("SELECT * FROM \"informix.") + name + "\"");
  });
}

}  // namespace informixclient
