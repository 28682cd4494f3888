// What the catalog readers of ODBCChannel share (a model described in
// ODBCChannel+ModelDescription.cpp, stored procedures in
// ODBCChannel+StoredProcedures.cpp): the name arguments of the catalog
// functions, a catalog call whose result set the channel's own fetch reads,
// the values of its rows, and names given once each.
//
//   odbc::catalog::Name table(channel, ks::str<"A_B">(), odbc::catalog::searchPatternEscape(channel));
//   if (odbc::catalog::beginFetch(channel, "m", "SQLColumns", true, [&](SQLHSTMT s) { return SQLColumns(s, ...); }))
//     odbc::catalog::forEachRow(channel, [&](KSDictionary* row) { ... });
#pragma once

#include <functional>
#include <map>
#include <string>

#include "adaptors/odbc/ODBCPlatform.h"
#include "ovaccess/database/adaptor/OVCatalogDescription.h"

struct KSDictionary;
struct KSString;
struct ODBCChannel;
struct OVAttribute;
struct OVEntity;

namespace odbc::catalog {

// A name argument of a catalog function in the adaptor's database
// encoding, or none (a null pointer and a length of 0).
class Name {
 public:
  Name() = default;
  // The name as it stands, for the arguments that take plain names.
  Name(ODBCChannel* channel, KSString* name);
  // For the arguments that take search patterns: "_", "%" and the escape
  // itself each preceded by escape, so that the pattern matches the name
  // alone. A nil or empty escape leaves the name as it stands, and the
  // caller skips the rows of the other names it may match.
  Name(ODBCChannel* channel, KSString* name, KSString* escape);

  SQLCHAR* text() { return present_ ? reinterpret_cast<SQLCHAR*>(bytes_.data()) : nullptr; }
  SQLSMALLINT length() { return present_ ? SQLSMALLINT(bytes_.size()) : 0; }

 private:
  std::string bytes_;
  bool present_ = false;
};

// The driver's search-pattern escape ("SQL_SEARCH_PATTERN_ESCAPE" of the
// adaptor's driver information); nil when the driver reports none.
KSString* searchPatternEscape(ODBCChannel* channel);

// Runs call on the channel's statement, in a transaction of the channel's
// own when none is open (the fetch's end commits it), and starts the fetch
// of its result set. A failed call is reported through the result check
// with method and function: it raises when raise is set, and otherwise
// answers false, the channel's own transaction rolled back.
bool beginFetch(ODBCChannel* channel, const char* method, const char* function, bool raise,
                const std::function<SQLRETURN(SQLHSTMT)>& call);

// Hands each row of the open fetch to each, through fetchRowWithZone:, to
// the end of the result set. A row that raises cancels the fetch before
// the exception goes on, so the channel can run its next call.
void forEachRow(ODBCChannel* channel, const std::function<void(KSDictionary*)>& each);

// A row's value under key as text: nil when the row has none or a null.
KSString* text(KSDictionary* row, const char* key);
// The text under the first of key and fallback that holds one.
KSString* text(KSDictionary* row, const char* key, const char* fallback);
// Whether the row holds a value under key that is not null.
bool has(KSDictionary* row, const char* key);
// The integer under key, else (when the row has no such column) under
// fallback; 0 for a null or for neither.
int32_t number(KSDictionary* row, const char* key, const char* fallback = nullptr);

// An attribute named name described by a row of SQLColumns or
// SQLProcedureColumns: COLUMN_NAME, TYPE_NAME, DATA_TYPE, the length,
// precision and scale by their ODBC 2 names or else their later ones, and
// nullable unless NULLABLE says 0.
OVAttribute* attributeFromRow(ODBCChannel* channel, KSString* name, KSDictionary* row);

// The attribute of entity whose column is column, nil for none (shared
// with the other adaptors' model descriptions).
using ov::catalog::attributeWithColumnName;

// Names given once each: a name already given takes its counter, raised by
// one, as a suffix ("ORDERS" then "ORDERS1"), and so on while that is
// taken too ("ORDERS1" then "ORDERS11").
class NameRegistry {
 public:
  KSString* take(KSString* name);

 private:
  std::map<std::string, int> counters_;
};

}  // namespace odbc::catalog
