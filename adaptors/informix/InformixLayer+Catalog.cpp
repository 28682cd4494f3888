// The catalog queries of the interface layer: the server's version, the
// columns of a unique index, the foreign-key pairs, a procedure's return
// types and a table's columns. Each runs under names of its own on the given connection and frees
// them before it answers.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adaptors/informix/InformixLayer.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"

namespace {

constexpr int kTextLength = 256;

const char* const indexQuery =
    "select  idxname from informix.sysindexes, informix.systables where informix.systables.tabname = ? and "
    "informix.systables.tabid = informix.sysindexes.tabid and informix.systables.owner = ? and idxtype = 'U';";

const char* const columnQuery =
    "select colname from informix.sysindexes i,informix.systables t, informix.syscolumns c where t.tabname = ? and "
    "t.tabid = i.tabid and t.tabid = c.tabid and t.owner = ? and idxname = ? and ( (i.part1 = c.colno) or (i.part2 = "
    "c.colno) or (i.part3 = c.colno) or (i.part4 = c.colno) or (i.part5 = c.colno) or (i.part6 = c.colno) or (i.part7 "
    "= c.colno) or (i.part8 = c.colno))";

const char* const columnQueryManyParts =
    "select colname from informix.sysindexes i,informix.systables t, informix.syscolumns c where t.tabname = ? and "
    "t.tabid = i.tabid and t.tabid = c.tabid and t.owner = ? and idxname = ? and ( (i.part1 = c.colno) or (i.part2 = "
    "c.colno) or (i.part3 = c.colno) or (i.part4 = c.colno)or (i.part5 = c.colno)  or (i.part6 = c.colno) or "
    "(i.part7 = c.colno) or (i.part8 = c.colno) or (i.part9 = c.colno) or (i.part10 = c.colno) or (i.part11 = "
    "c.colno) or (i.part12 = c.colno) or (i.part13 = c.colno) or (i.part14 = c.colno) or(i.part15 = c.colno) or "
    "(i.part16 = c.colno))";

const char* const relationQuery =
    "select  r.constrid, 2, tabname, c.idxname, i.idxtype from informix.systables t, informix.sysreferences r, "
    "informix.sysconstraints c, informix.sysindexes i where (c.constrid = r.constrid and c.tabid = t.tabid and "
    "c.idxname = i.idxname) union select  r.constrid,1,tabname, c.idxname, i.idxtype from informix.systables t, "
    "informix.sysreferences r, informix.sysconstraints c, informix.sysindexes i where (c.constrid = r.primary and "
    "c.tabid = t.tabid and c.idxname = i.idxname) order by 1, 2";

// The model description's column query, its names bound rather than
// pasted in.
const char* const columnInfoQuery =
    "select colname, coltype, collength, t.tabid from informix.syscolumns c, informix.systables t, outer "
    "informix.sysindexes i where t.tabname = ? and t.owner = ? and t.tabid = c.tabid and c.tabid = i.tabid and "
    "c.colno = i.part1 and i.part2 = 0 order by colname";

// Entries over buffers of their own: text parameters, or output columns
// fetched as zero-terminated strings.
struct Entries {
  std::vector<std::string> buffers;
  std::vector<int16_t> indicators;
  std::vector<ifx_sqlvar> vars;
  sqlda area{};

  static Entries parameters(const std::vector<const char*>& values) {
    Entries entries;
    for (const char* value : values) entries.buffers.emplace_back(value ? value : "");
    entries.indicators.assign(values.size(), 0);
    for (size_t i = 0; i < values.size(); i++)
      entries.vars.push_back({IFX_C_STRING, static_cast<int16_t>(entries.buffers[i].size() + 1),
                              entries.buffers[i].data(), &entries.indicators[i], nullptr});
    entries.seal();
    return entries;
  }

  static Entries columns(int count) {
    Entries entries;
    entries.buffers.assign(count, std::string(kTextLength, '\0'));
    entries.indicators.assign(count, 0);
    for (int i = 0; i < count; i++)
      entries.vars.push_back({IFX_C_STRING, kTextLength, entries.buffers[i].data(), &entries.indicators[i], nullptr});
    entries.seal();
    return entries;
  }

  void seal() {
    area.sqld = static_cast<int16_t>(vars.size());
    area.sqlvar = vars.data();
  }
  std::string text(int i) const { return indicators[i] == -1 ? std::string() : std::string(buffers[i].c_str()); }
};

// A query under a statement and a cursor name of its own, open until it is
// destroyed.
class Query {
 public:
  Query(const char* statement, const char* cursor) : statement_(statement), cursor_(cursor) {}
  ~Query() {
    if (opened_) _iqclose(_iqlocate_cursor(cursor_));
    if (declared_) _iqfree(_iqlocate_cursor(cursor_));
    if (prepared_) _iqfree(_iqlocate_cursor(statement_));
  }
  bool open(const char* text, sqlda* input) {
    prepared_ = _iqnprep(_iqlocate_cursor(statement_), text) == 0;
    if (!prepared_) return false;
    declared_ = _iqcddcl(_iqlocate_cursor(cursor_), _iqlocate_cursor(statement_)) == 0;
    if (!declared_) return false;
    opened_ = _iqdcopen(_iqlocate_cursor(cursor_), input) == 0;
    return opened_;
  }
  bool fetch(sqlda* output) { return _iqcftch(_iqlocate_cursor(cursor_), output) == 0; }

 private:
  const char* statement_;
  const char* cursor_;
  bool prepared_ = false, declared_ = false, opened_ = false;
};

KSString* string(const std::string& text) { return KSString::class_()->stringWithCString(text.c_str()); }

}  // namespace

int db_version(int32_t connection) {
  if (set_connection(connection, "db_version") != 0) return 0;
  Entries owner = Entries::columns(1);
  std::string version = "0";
  {
    Query query("info_stmt", "info");
    if (query.open("select owner from informix.systables where tabid = 99", nullptr) && query.fetch(&owner.area))
      version = owner.text(0);
  }
  char digit = version.empty() ? '0' : version[0];
  return digit >= '0' && digit <= '9' ? digit - '0' : 0;
}

KSArray* getFirstUniqueIndexInfo(const char* table, const char* owner, const char* index, bool manyParts,
                                 int32_t connection) {
  if (set_connection(connection, "getFirstUniqueIndexInfo") != 0) return nil;
  std::string indexName = index ? index : "";
  Query indexes("indx_stmt", "indx");
  if (!index) {
    Entries parameters = Entries::parameters({table, owner});
    Entries found = Entries::columns(1);
    if (!indexes.open(indexQuery, &parameters.area) || !indexes.fetch(&found.area)) return nil;
    indexName = found.text(0);
  }
  KSMutableArray* names = KSMutableArray::class_()->array();
  Entries parameters = Entries::parameters({table, owner, indexName.c_str()});
  Entries column = Entries::columns(1);
  Query columns("col_stmt", "col");
  if (columns.open(manyParts ? columnQueryManyParts : columnQuery, &parameters.area)) {
    while (columns.fetch(&column.area)) names->addObject(string(column.text(0)));
  }
  return names->count() > 0 ? names : nil;
}

KSArray* getRelationInfo(int32_t connection) {
  KSMutableArray* relations = KSMutableArray::class_()->array();
  if (set_connection(connection, "getRelationInfo") != 0) return relations;
  Entries row = Entries::columns(5);
  Query query("rel_stmt", "rel");
  if (!query.open(relationQuery, nullptr)) return relations;
  while (query.fetch(&row.area)) {
    KSMutableArray* entry = KSMutableArray::class_()->array();
    for (int column : {2, 3, 4}) entry->addObject(string(row.text(column)));
    relations->addObject(entry);
  }
  return relations;
}

KSArray* getSPReturnTypes(const char* procedure, int32_t connection) {
  KSMutableArray* types = KSMutableArray::class_()->array();
  if (set_connection(connection, "getSPReturnTypes") != 0) return types;
  std::string text = std::string("EXECUTE PROCEDURE ") + (procedure ? procedure : "") + " ()";
  ifx_named* statement = _iqlocate_cursor("sp_stmt");
  if (_iqnprep(statement, text.c_str()) != 0) return types;
  sqlda* described = nullptr;
  if (_iqdescribe(statement, &described) >= 0 && described) {
    for (int i = 0; i < described->sqld; i++) {
      KSMutableArray* pair = KSMutableArray::class_()->array();
      pair->addObject(KSNumber::class_()->numberWithShort(described->sqlvar[i].sqltype));
      pair->addObject(KSNumber::class_()->numberWithShort(described->sqlvar[i].sqllen));
      types->addObject(pair);
    }
  }
  uint32_t flags = 0;
  free_sqlda_ptr(&described, &flags);
  _iqfree(statement);
  return types;
}

KSArray* getColumnInfo(const char* table, const char* owner, int32_t connection) {
  if (set_connection(connection, "getColumnInfo") != 0) return nil;
  KSMutableArray* columns = KSMutableArray::class_()->array();
  ifx_sqlca failure{};
  bool failed = false;
  {
    Entries parameters = Entries::parameters({table, owner});
    Entries row = Entries::columns(4);
    Query query("colinfo_stmt", "colinfo");
    if (query.open(columnInfoQuery, &parameters.area)) {
      while (query.fetch(&row.area)) {
        KSMutableArray* entry = KSMutableArray::class_()->array();
        entry->addObject(string(row.text(0)));
        for (int column : {1, 2, 3})
          entry->addObject(KSNumber::class_()->numberWithInt(std::atoi(row.text(column).c_str())));
        columns->addObject(entry);
      }
    }
    // The fetch ends with 100; a negative status is the query failing,
    // which the closing of its cursor must not hide.
    failed = fnsqlca()->sqlcode < 0;
    if (failed) failure = *fnsqlca();
  }
  if (failed) {
    *fnsqlca() = failure;
    return nil;
  }
  return columns;
}
