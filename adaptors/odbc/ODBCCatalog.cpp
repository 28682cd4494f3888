// The helpers of the catalog readers (_ODBCCatalogSupport.h). A catalog
// function is an implicit SELECT on most data sources: with automatic
// commit off it opens a transaction the driver will not disconnect from,
// so outside the caller's transaction it runs in one of the channel's own,
// as a statement does.
#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCCalls.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/_ODBCCatalogSupport.h"
#include "adaptors/odbc/_ODBCChannelSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVNull.h"

namespace odbc::catalog {

namespace {

KSString* string(const char* text) { return KSString::class_()->stringWithCString(text); }

std::string encoded(ODBCChannel* channel, KSString* name) {
  KSData* data = name->dataUsingEncoding_allowLossyConversion(channel->_context->adaptor()->databaseEncoding(), YES);
  return data ? std::string(static_cast<const char*>(data->bytes()), data->length()) : std::string();
}

id valueIn(KSDictionary* row, const char* key) {
  id value = row->objectForKey(string(key));
  return value && !ks::rootFace(value)->isKindOfClass(OVNull::class_()) ? value : nil;
}

}  // namespace

Name::Name(ODBCChannel* channel, KSString* name) : present_(name != nil) {
  if (name) bytes_ = encoded(channel, name);
}

Name::Name(ODBCChannel* channel, KSString* name, KSString* escape) : present_(name != nil) {
  if (!name) return;
  uint32_t escapeLength = escape ? escape->length() : 0;
  if (!escapeLength) {
    bytes_ = encoded(channel, name);
    return;
  }
  std::u16string escaped;
  for (uint32_t i = 0, n = name->length(); i < n; i++) {
    unichar c = name->characterAtIndex(i);
    bool special = c == '_' || c == '%';
    for (uint32_t j = 0; !special && j < escapeLength; j++) special = c == escape->characterAtIndex(j);
    if (special)
      for (uint32_t j = 0; j < escapeLength; j++) escaped.push_back(escape->characterAtIndex(j));
    escaped.push_back(c);
  }
  const auto* characters = reinterpret_cast<const unichar*>(escaped.data());
  bytes_ = encoded(channel, KSString::class_()->stringWithCharacters_length(characters, uint32_t(escaped.size())));
}

KSString* searchPatternEscape(ODBCChannel* channel) {
  KSDictionary* info = ks::as<ODBCAdaptor>(channel->_context->adaptor())->driverInfo();
  KSString* escape = info ? ks::as<KSString>(info->objectForKey(ks::str<"SQL_SEARCH_PATTERN_ESCAPE">())) : nil;
  return escape && escape->length() ? escape : nil;
}

bool beginFetch(ODBCChannel* channel, const char* method, const char* function, bool raise,
                const std::function<SQLRETURN(SQLHSTMT)>& call) {
  ODBCContext* context = odbc::channel::contextOf(channel);
  // The accessor: the call replaces whatever statement the handle kept.
  SQLHSTMT statement = channel->odbcStatement();
  bool own = statement && context->transactionNestingLevel() == 0;
  if (own) {
    context->beginTransaction();
    channel->_flags.beganTransaction = 1;
  }
  SQLRETURN rc = call(statement);
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
    odbc::check(rc, context, channel, channel, method, function);
    channel->_beginFetch();
    return true;
  }
  // The diagnostics are read first: ending the transaction may clear them.
  auto endOwn = [&] {
    if (!own || !channel->_flags.beganTransaction) return;
    channel->_flags.beganTransaction = 0;
    context->rollbackTransaction();
  };
  if (!raise) {
    context->odbcErrorWithChannel_sender_methodName_functionName_raise(channel, channel, string(method),
                                                                       string(function), NO);
    endOwn();
    return false;
  }
  KS_DURING
    odbc::check(rc, context, channel, channel, method, function);
  KS_HANDLER
    endOwn();
    localException->raise();
  KS_ENDHANDLER
  return false;
}

void forEachRow(ODBCChannel* channel, const std::function<void(KSDictionary*)>& each) {
  KS_DURING
    while (KSDictionary* row = channel->fetchRowWithZone(nullptr)) each(row);
  KS_HANDLER
    if (channel->_flags.fetchInProgress) channel->cancelFetch();
    localException->raise();
  KS_ENDHANDLER
}

KSString* text(KSDictionary* row, const char* key) {
  id value = valueIn(row, key);
  if (!value) return nil;
  if (ks::rootFace(value)->isKindOfClass(KSString::class_())) return ks::as<KSString>(value);
  return ks::rootFace(value)->description();
}

KSString* text(KSDictionary* row, const char* key, const char* fallback) {
  KSString* first = text(row, key);
  return first && first->length() ? first : text(row, fallback);
}

bool has(KSDictionary* row, const char* key) { return valueIn(row, key) != nil; }

int32_t number(KSDictionary* row, const char* key, const char* fallback) {
  if (!row->objectForKey(string(key))) return fallback ? number(row, fallback) : 0;
  id value = valueIn(row, key);
  if (!value) return 0;
  if (ks::rootFace(value)->isKindOfClass(KSString::class_())) return ks::as<KSString>(value)->intValue();
  return ks::as<KSNumber>(value)->intValue();
}

OVAttribute* attributeFromRow(ODBCChannel* channel, KSString* name, KSDictionary* row) {
  ODBCAdaptor* adaptor = ks::as<ODBCAdaptor>(channel->_context->adaptor());
  BOOL nullable = has(row, "NULLABLE") && number(row, "NULLABLE") == 0 ? NO : YES;
  return adaptor->attributeWithName_columnName_externalType_odbcType_length_precision_scale_nullable(
      name, text(row, "COLUMN_NAME"), text(row, "TYPE_NAME"), number(row, "DATA_TYPE"),
      number(row, "LENGTH", "BUFFER_LENGTH"), number(row, "PRECISION", "COLUMN_SIZE"),
      number(row, "SCALE", "DECIMAL_DIGITS"), nullable);
}

KSString* NameRegistry::take(KSString* name) {
  std::string key = name->UTF8String();
  for (auto given = counters_.find(key); given != counters_.end(); given = counters_.find(key))
    key += std::to_string(++given->second);
  counters_[key] = 0;
  return KSString::class_()->stringWithUTF8String(key.c_str());
}

}  // namespace odbc::catalog
