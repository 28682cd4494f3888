// ODBCChannel fetching: starting and ending a fetch, describing a result
// set, one column object per attribute to fetch, and rows made from the
// columns' values. fetchInProgress is set exactly while the statement has
// an open result set, which the context counts as one fetch; _selectedColumns
// holds one column per element of _attributes, in the same order, while
// there are attributes to fetch. Without any (between fetches) it keeps the
// last fetch's columns: a page reads the same attributes request after
// request, and the next fetch takes each column whose attribute stands at
// the same place again, as the parameter columns are.
//
// The handle keeps those columns' bindings past the end of the fetch
// (resultColumnsBound): their buffers live as long as the columns, which
// the channel holds. The same text run again reads the same columns, so a
// fetch that takes every kept column binds only those added after them;
// any other text, a fetch that lets a kept column go, the handle handed
// out and closing unbind them first, and a binding that fails leaves the
// handle to be unbound before its next use, as before.
//
// A fetch with a known-row probe reads a row's bound key columns first; a
// row the probe knows by them is counted and skipped without its other
// values read or a row made. A subclass that makes its rows with a
// fetchRowWithZone: of its own is asked for each of them instead.
#include <algorithm>
#include <climits>
#include <memory>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCCalls.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCColumn.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/_ODBCChannelSupport.h"
#include "adaptors/odbc/_ODBCColumnSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;
using odbc::channel::contextOf;
using odbc::channel::delegateAnswers;
using odbc::channel::forgetReusableStatement;

// The statement text kept for reuse stays: a SELECT's text is kept to run
// again, and a catalog call has forgotten it already, taking the handle
// through odbcStatement.
void beginFetch(ODBCChannel* self, SEL) {
  contextOf(self)->channelWillBeginFetching();
  self->_flags.fetchInProgress = 1;
  self->_rowsProcessedCount = 0;
}

void endFetch(ODBCChannel* self, SEL cmd) {
  if (self->_flags.fetchInProgress) {
    ODBCContext* context = contextOf(self);
    if (self->_debug)
      KSLog(ks::str<" *** %@ %d rows processed\n">(), self, static_cast<int>(self->_rowsProcessedCount));
    self->_flags.fetchInProgress = 0;
    SQLRETURN unbound = self->_flags.resultColumnsBound ? SQL_SUCCESS : SQLFreeStmt(self->_statement, SQL_UNBIND);
    SQLRETURN closed = SQLFreeStmt(self->_statement, SQL_CLOSE);
    // The context stops counting the fetch before a failure can raise, or
    // it would refuse every later commit.
    context->channelDidEndFetching();
    if (!SQL_SUCCEEDED(unbound) || !SQL_SUCCEEDED(closed)) forgetReusableStatement(self);
    const char* method = sel_getName(cmd);
    odbc::check(unbound, context, self, self, method, "SQLFreeStmt");
    odbc::check(closed, context, self, self, method, "SQLFreeStmt");
    if (self->_flags.beganTransaction) {
      self->_flags.beganTransaction = 0;
      context->commitTransaction();
    }
  }
  self->setAttributesToFetch(nil);
  self->_flags.isFetchingStoredProc = 0;
}

void cancelFetch(ODBCChannel* self, SEL) {
  if (!self->_flags.fetchInProgress) return;
  if (self->_debug) KSLog(ks::str<" !!! %@ fetch canceled\n">(), self);
  self->_endFetch();
}

KSArray* describeResults(ODBCChannel* self, SEL cmd) {
  ODBCContext* context = contextOf(self);
  SQLHSTMT statement = self->_statement;
  SQLSMALLINT count = 0;
  odbc::check(SQLNumResultCols(statement, &count), context, self, self, sel_getName(cmd), "SQLNumResultCols");
  ODBCAdaptor* adaptor = ks::as<ODBCAdaptor>(context->adaptor());
  KSStringEncoding encoding = adaptor->databaseEncoding();
  KSMutableArray* attributes = KSMutableArray::class_()->arrayWithCapacity(count > 0 ? uint32_t(count) : 0);
  for (SQLUSMALLINT number = 1; count > 0 && number <= SQLUSMALLINT(count); number++) {
    // A buffer of this call's own: descriptions may run on several threads at once.
    SQLCHAR name[512];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc = SQLDescribeCol(statement, number, name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    if (type == SQL_WVARCHAR) type = SQL_VARCHAR;
    uint32_t length = uint32_t(std::clamp<SQLSMALLINT>(nameLength, 0, sizeof name - 1));
    KSString* columnName = KSString::class_()->alloc()->initWithBytes_length_encoding(name, length, encoding);
    if (!columnName)  // not text of the encoding: the bytes as they are
      columnName = KSRetain(KSString::class_()->stringWithCString_length(reinterpret_cast<const char*>(name), length));
    KSString* upper = columnName->uppercaseString();
    KSRelease(columnName);
    int32_t width = size > SQLULEN(INT32_MAX) ? INT32_MAX : int32_t(size);
    attributes->addObject(adaptor->attributeWithName_columnName_externalType_odbcType_length_precision_scale_nullable(
        upper, upper, ks::str<"">(), type, width, width, digits, nullable == SQL_NULLABLE ? YES : NO));
  }
  return attributes;
}

// How many of the kept columns, from the first, carry the attribute at
// their place in attributes. A long column is made anew, as for parameters.
uint32_t reusableColumns(KSMutableArray* columns, KSArray* attributes, uint32_t count) {
  uint32_t kept = 0, had = columns ? columns->count() : 0;
  while (kept < had && kept < count) {
    ODBCColumn* column = ks::as<ODBCColumn>(columns->objectAtIndex(kept));
    if (column->_attribute != attributes->objectAtIndex(kept) || column->isKindOfClass(ODBCLongByteColumn::class_()))
      break;
    kept++;
  }
  return kept;
}

void setAttributesToFetch(ODBCChannel* self, SEL cmd, KSArray* attributes) {
  KSArray* previous = self->_attributes;
  self->_attributes = KSRetain(attributes);
  // A caller may still be reading the list it got from attributesToFetch.
  if (previous) previous->autorelease();
  uint32_t count = attributes->count();
  if (!count) return;
  if (!self->_selectedColumns) self->_selectedColumns = KSMutableArray::class_()->alloc()->initWithCapacity(count);
  KSMutableArray* columns = self->_selectedColumns;
  uint32_t kept = reusableColumns(columns, attributes, count);
  // Every kept column stays and the handle holds their bindings: only the
  // columns after them bind. A column about to go is unbound first.
  bool stillBound = self->_flags.resultColumnsBound && kept == columns->count();
  if (!stillBound) odbc::channel::unbindKeptColumns(self, sel_getName(cmd));
  // Set again once every column is connected: a binding that fails leaves
  // the handle to be unbound before it is used again.
  self->_flags.resultColumnsBound = 0;
  while (columns->count() > kept) columns->removeLastObject();
  // ODBC reads with SQLGetData only columns right of the last bound one, so
  // after the first column that cannot be bound none is. A kept column is
  // never a long one, so binding still holds after the kept ones.
  BOOL binding = YES;
  for (uint32_t i = stillBound ? kept : 0; i < count; i++) {
    ODBCColumn* column = nil;
    if (i < kept) {
      column = ks::as<ODBCColumn>(columns->objectAtIndex(i));
    } else {
      OVAttribute* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(i));
      column = ODBCColumn::class_()->alloc()->initWithAttribute_channel(attribute, self);
      columns->addObject(column);
      KSRelease(column);
    }
    if (!column->couldBind()) binding = NO;
    column->connectToColumn_ofStatement_useBinding(i + 1, self->_statement, binding);
  }
  self->_flags.resultColumnsBound = 1;
}

KSArray* attributesToFetch(ODBCChannel* self, SEL) { return self->_attributes; }

// The values of one row, owned until the row is made; released on every
// way out, an exception from a column's fetch included.
class RowValues {
 public:
  explicit RowValues(uint32_t count)
      : values_(count <= kLocal ? local_ : (heap_ = std::make_unique<id[]>(count)).get()) {}
  ~RowValues() {
    for (uint32_t i = 0; i < filled_; i++) KSRelease(values_[i]);
  }
  RowValues(const RowValues&) = delete;
  RowValues& operator=(const RowValues&) = delete;
  void add(id value) { values_[filled_++] = value; }
  const id* data() const { return values_; }

 private:
  static constexpr uint32_t kLocal = 100;
  id local_[kLocal];
  std::unique_ptr<id[]> heap_;
  id* values_;
  uint32_t filled_ = 0;
};

// The key values read ahead for a probe, owned until the row made after
// all takes them; released on every way out.
class KeyValues {
 public:
  KeyValues() = default;
  ~KeyValues() {
    for (uint32_t i = 0; i < count_; i++) KSRelease(values_[i]);
  }
  KeyValues(const KeyValues&) = delete;
  KeyValues& operator=(const KeyValues&) = delete;
  void add(uint32_t place, id value) {
    places_[count_] = place;
    values_[count_++] = value;
  }
  // The value read at place, now the caller's; nil when none was.
  id take(uint32_t place) {
    for (uint32_t i = 0; i < count_; i++)
      if (places_[i] == place) {
        id value = values_[i];
        values_[i] = nil;
        return value;
      }
    return nil;
  }

 private:
  uint32_t places_[OVKnownRowProbe::kMaxKeys];
  id values_[OVKnownRowProbe::kMaxKeys];
  uint32_t count_ = 0;
};

// Whether probe knows the row just fetched by its key columns, read ahead
// of the others into keys: only where each of them is bound, since a
// column read with SQLGetData is read once and after the columns left of it.
bool probeKnowsRow(OVKnownRowProbe* probe, KSArray* columns, const id* items, uint32_t count, KSZone* zone,
                   KeyValues* keys) {
  uint32_t n = probe->keyCount;
  if (!n || n > OVKnownRowProbe::kMaxKeys) return false;
  ODBCColumn* keyColumns[OVKnownRowProbe::kMaxKeys];
  for (uint32_t i = 0; i < n; i++) {
    uint32_t place = probe->keyPlaces[i];
    if (place >= count) return false;
    keyColumns[i] = ks::as<ODBCColumn>(items ? items[place] : columns->objectAtIndex(place));
    if (!keyColumns[i]->_useBinding) return false;
  }
  // An integer key is handed over as the column's own number, made once
  // and rewritten row after row; any other is fetched as the row takes it.
  id values[OVKnownRowProbe::kMaxKeys];
  for (uint32_t i = 0; i < n; i++) {
    values[i] = odbccolumn::probeValue(keyColumns[i]);
    if (!values[i]) {
      values[i] = keyColumns[i]->fetchWithZone(zone);
      keys->add(probe->keyPlaces[i], values[i]);
    }
  }
  return probe->known(probe, values);
}

KSMutableDictionary* fetchRow(ODBCChannel* self, SEL cmd, KSZone* zone, OVKnownRowProbe* probe) {
  if (probe) probe->skipped = false;
  if (!self->_flags.fetchInProgress) return nil;
  if (self->_rowsProcessedCount == 0 && !self->_attributes->count())
    self->setAttributesToFetch(self->describeResults());
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateWillFetchRow))
    ks::send<void>(self->_delegate, sel<"adaptorChannelWillFetchRow:">(), self);
  SQLRETURN rc = SQLFetch(self->_statement);
  if (rc == SQL_NO_DATA_FOUND) {
    self->_endFetch();
    if (delegateAnswers(self, OVAdaptorChannel::kDelegateDidFinishFetching))
      ks::send<void>(self->_delegate, sel<"adaptorChannelDidFinishFetching:">(), self);
    return nil;
  }
  if (rc != SQL_SUCCESS) {
    // A statement whose rows cannot be read is not run again unprepared.
    if (rc != SQL_SUCCESS_WITH_INFO) forgetReusableStatement(self);
    odbc::check(rc, contextOf(self), self, self, sel_getName(cmd), "SQLFetch");
  }
  KSArray* columns = self->_selectedColumns;
  uint32_t count = self->_attributes->count();
  // The channel's own list, which nothing else can reach: read in place.
  const id* items = ks::isConcreteArray(columns) ? ks::concreteArray(columns)->_items : nullptr;
  // The delegate that sees each row sees the known ones too. A row the
  // probe does not know keeps the key values read for it.
  KeyValues keys;
  if (probe && !delegateAnswers(self, OVAdaptorChannel::kDelegateDidFetchRow) &&
      probeKnowsRow(probe, columns, items, count, zone, &keys)) {
    probe->skipped = true;
    self->_rowsProcessedCount++;
    return nil;
  }
  KSMutableDictionary* row = nil;
  {
    RowValues values(count);
    for (uint32_t i = 0; i < count; i++) {
      id read = keys.take(i);
      values.add(read ? read : ks::as<ODBCColumn>(items ? items[i] : columns->objectAtIndex(i))->fetchWithZone(zone));
    }
    row = self->dictionaryWithObjects_forAttributes_zone(values.data(), self->_attributes, zone);
  }
  if (!row) return nil;
  self->_rowsProcessedCount++;
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateDidFetchRow))
    ks::send<void>(self->_delegate, sel<"adaptorChannel:didFetchRow:">(), self, row);
  return row;
}

KSMutableDictionary* fetchRowWithZone(ODBCChannel* self, SEL cmd, KSZone* zone) {
  return fetchRow(self, cmd, zone, nullptr);
}

// Whether cls makes its rows with this file's fetchRowWithZone:; asked for
// every row.
bool fetchesRowsAsChannelDoes(Class cls) {
  return class_lookupMethod(cls, sel<"fetchRowWithZone:">()) == reinterpret_cast<IMP>(&fetchRowWithZone);
}

// A subclass with a fetchRowWithZone: of its own gets every row through it.
KSMutableDictionary* fetchRowKnownRowProbe(ODBCChannel* self, SEL cmd, KSZone* zone, OVKnownRowProbe* probe) {
  if (fetchesRowsAsChannelDoes(self->isa)) return fetchRow(self, cmd, zone, probe);
  if (probe) probe->skipped = false;
  return self->fetchRowWithZone(zone);
}

}  // namespace

void odbc::channel::unbindKeptColumns(ODBCChannel* self, const char* method) {
  if (!self->_flags.resultColumnsBound) return;
  self->_flags.resultColumnsBound = 0;
  odbc::check(SQLFreeStmt(self->_statement, SQL_UNBIND), contextOf(self), self, self, method, "SQLFreeStmt");
}

KS_REGISTER_CATEGORY(ODBCChannel, Fetching,
                     {
                         ks::method<beginFetch>("_beginFetch"),
                         ks::method<endFetch>("_endFetch"),
                         ks::method<cancelFetch>("cancelFetch"),
                         ks::method<describeResults>("describeResults"),
                         ks::method<setAttributesToFetch>("setAttributesToFetch:"),
                         ks::method<attributesToFetch>("attributesToFetch"),
                         ks::method<fetchRowWithZone>("fetchRowWithZone:"),
                         ks::method<fetchRowKnownRowProbe>("fetchRowWithZone:knownRowProbe:"),
                     });
