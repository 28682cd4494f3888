// OracleChannel fetching: columns defined for the attributes to fetch,
// rows fetched in arrays of _rowCapacity rows and handed out one by one,
// the end of a fetch, describing a result, and the cursor swapping that
// lets a result cursor a procedure returned be fetched like a query.
// _fetchInProgress is YES exactly while the context counts the channel's
// fetch; _selectedColumns holds one column per attribute to fetch.
#include <algorithm>

#include "adaptors/oracle/OracleChannel.h"
#include "adaptors/oracle/OracleColumn.h"
#include "adaptors/oracle/OracleContext.h"
#include "adaptors/oracle/_OracleChannelSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "ovaccess/model/OVAttribute.h"
#include "platform/oraclecall/OracleCall.h"

namespace {

using ks::sel;
using ks::str;
using oracle::channel::contextOf;
using oracle::channel::delegateAnswers;

constexpr uint32_t kMostRowsPerCall = 32767;
// Rows of up to this many columns are gathered without a heap block.
constexpr uint32_t kColumnsOnStack = 100;

void defineColumns(OracleChannel* self, SEL) {
  self->_selectedColumns->removeAllObjects();
  KSArray* attributes = self->_selectedAttributes;
  uint32_t count = attributes ? attributes->count() : 0;
  if (count == 0) return;
  uint64_t rowLength = 0;
  bool arrays = true;
  for (uint32_t i = 0; i < count; i++) {
    auto* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(i));
    OracleColumn* column = OracleColumn::class_()->alloc()->initWithAttribute_channel(attribute, self);
    self->_selectedColumns->addObject(column);
    KSRelease(column);
    rowLength += static_cast<uint64_t>(std::max(column->columnLength(), 0));
    if (!column->canUseArrayFetching()) arrays = false;
  }
  uint64_t rows = rowLength > 0 ? self->_fetchBufferLength / rowLength : 0;
  self->_rowCapacity = arrays && rows != 0 ? static_cast<uint32_t>(std::min<uint64_t>(rows, kMostRowsPerCall)) : 1;
  bool failed = false;
  KS_DURING
    for (uint32_t i = 0; i < count; i++)
      ks::as<OracleColumn>(self->_selectedColumns->objectAtIndex(i))
          ->defineWithCursor_selectPosition_rowCapacity(self->_cda, static_cast<int32_t>(i),
                                                        static_cast<int32_t>(self->_rowCapacity));
  KS_HANDLER
    failed = true;
  KS_ENDHANDLER
  if (failed) self->raiseOracleError();
}

void setAttributesToFetch(OracleChannel* self, SEL cmd, KSArray* attributes) {
  if (!self->_fetchInProgress && attributes)
    ov::adaptor::fail(KSInternalInconsistencyException, self, cmd,
                      "%@ -- %@ 0x%x: Illegal attempt to setAttributesToFetch without fetch in progress");
  KSRetain(attributes);
  KSRelease(self->_selectedAttributes);
  self->_selectedAttributes = attributes;
  self->defineColumnsForSelectedAttributes();
}

void exitFetchMode(OracleChannel* self, SEL) {
  self->setAttributesToFetch(nil);
  OracleContext* context = contextOf(self);
  if (self->_fetchInProgress) {
    if (self->_debug) KSLog(str<" *** %@ %d rows processed\n">(), self, static_cast<int>(self->_rowsProcessedCount));
    self->_fetchInProgress = NO;
    context->oracleChannelDidEndFetching(self);
    if (delegateAnswers(self, OVAdaptorChannel::kDelegateDidFinishFetching))
      ks::send<void>(self->_delegate, sel<"adaptorChannelDidFinishFetching:">(), self);
  }
  if (self->_extraCda) self->swapOutReturnedCursor();
  if (self->_beganTransaction) {
    self->_beganTransaction = NO;
    // Rows a FOR UPDATE select locked stay locked until the logon commits;
    // recording the end of the transaction alone would keep them locked
    // until some later statement's commit.
    if (OracleLogonArea* lda = context->logonDataArea()) ocom(lda);
    context->transactionDidCommit();
  }
  self->_rowCapacity = 0;
  self->_rowsInBuffer = 0;
  self->_nextRowInBuffer = 0;
  self->_rowsProcessedCount = 0;
}

void cancelFetch(OracleChannel* self, SEL) {
  if (self->_debug) KSLog(str<" !!! %@ fetch canceled\n">(), self);
  if (!self->_fetchInProgress) return;
  ocan(self->_cda);
  self->exitFetchMode();
}

// The server's message for a failed fetch call, after the fetch ended.
[[noreturn]] void fetchFailed(OracleChannel* self) {
  OracleCursorArea failed = *self->_cda;
  self->exitFetchMode();
  OracleCursorArea* current = self->_cda;
  // The error belongs to the cursor the fetch failed on, which may have
  // been swapped out meanwhile.
  self->_cda = &failed;
  KS_DURING
    self->raiseOracleError();
  KS_HANDLER
    self->_cda = current;
    localException->raise();
  KS_ENDHANDLER
  __builtin_unreachable();
}

KSMutableDictionary* nextRow(OracleChannel* self, SEL, KSZone* zone) {
  KSArray* columns = self->_selectedColumns;
  uint32_t count = columns->count();
  id onStack[kColumnsOnStack];
  id* values = count <= kColumnsOnStack ? onStack : new id[count];
  for (uint32_t i = 0; i < count; i++)
    values[i] = ks::as<OracleColumn>(columns->objectAtIndex(i))
                    ->fetchFromIndex_zone(static_cast<int32_t>(self->_nextRowInBuffer), zone);
  KSMutableDictionary* row = nil;
  KS_DURING
    row = self->dictionaryWithObjects_forAttributes_zone(values, self->_selectedAttributes, zone);
  KS_HANDLER
    for (uint32_t i = 0; i < count; i++) KSRelease(values[i]);
    if (values != onStack) delete[] values;
    localException->raise();
  KS_ENDHANDLER
  for (uint32_t i = 0; i < count; i++) KSRelease(values[i]);
  if (values != onStack) delete[] values;
  return row;
}

KSMutableDictionary* fetchRow(OracleChannel* self, SEL cmd, KSZone* zone) {
  if (!ov::adaptor::beginFetchingRow(self, cmd)) return nil;
  if (self->_rowsProcessedCount == 0 && self->_rowsInBuffer == 0 && self->_nextRowInBuffer == 0) {
    int code = self->_extraCda ? ofen(self->_cda, static_cast<int>(self->_rowCapacity))
                               : oexfet(self->_cda, self->_rowCapacity, 0, 0);
    if (code != 0 && code != ORACLECALL_NO_MORE_ROWS) fetchFailed(self);
    self->_rowsInBuffer = self->_cda->rowsProcessed;
    self->_nextRowInBuffer = 0;
  } else if (self->_nextRowInBuffer == self->_rowCapacity) {
    int code = ofen(self->_cda, static_cast<int>(self->_rowCapacity));
    if (code != 0 && code != ORACLECALL_NO_MORE_ROWS) fetchFailed(self);
    self->_rowsInBuffer = self->_cda->rowsProcessed - self->_rowsProcessedCount;
    self->_nextRowInBuffer = 0;
  }
  if (self->_nextRowInBuffer == self->_rowsInBuffer) {
    self->exitFetchMode();
    return nil;
  }
  KSMutableDictionary* row = self->nextRowWithZone(zone);
  self->_rowsProcessedCount++;
  self->_nextRowInBuffer++;
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateDidFetchRow))
    ks::send<void>(self->_delegate, sel<"adaptorChannel:didFetchRow:">(), self, row);
  return row;
}

KSArray* describeResults(OracleChannel* self, SEL) {
  KSMutableArray* attributes = KSMutableArray::class_()->array();
  for (int32_t position = 0;; position++) {
    OVAttribute* attribute = OracleColumn::class_()->attributeAtPosition_cursor(position, self->_cda);
    if (!attribute) break;
    attributes->addObject(attribute);
  }
  if (attributes->count() == 0) self->raiseOracleError();
  return attributes;
}

// ---- OVCursorSwapping

void swapIn(OracleChannel* self, SEL, OracleCursorArea* cursor) {
  self->_extraCda = self->_cda;
  self->_cda = cursor;
  self->enterFetchMode();
}

void swapOut(OracleChannel* self, SEL) {
  if (!self->_extraCda) return;
  OracleCursorArea* returned = self->_cda;
  int failed = oclose(returned);
  self->_cda = self->_extraCda;
  self->_extraCda = nullptr;
  if (failed == 0) return;
  OracleCursorArea own = *self->_cda;
  *self->_cda = *returned;
  KS_DURING
    self->raiseOracleError();
  KS_HANDLER
    *self->_cda = own;
    localException->raise();
  KS_ENDHANDLER
}

BOOL enterFetchMode(OracleChannel* self, SEL) {
  contextOf(self)->oracleChannelWillBeginFetching(self);
  self->_fetchInProgress = YES;
  self->_rowsInBuffer = 0;
  self->_nextRowInBuffer = 0;
  self->_rowsProcessedCount = 0;
  return YES;
}

}  // namespace

KS_REGISTER_CATEGORY(OracleChannel, Fetching,
                     {
                         ks::method<defineColumns>("defineColumnsForSelectedAttributes"),
                         ks::method<setAttributesToFetch>("setAttributesToFetch:"),
                         ks::method<exitFetchMode>("exitFetchMode"),
                         ks::method<cancelFetch>("cancelFetch"),
                         ks::method<nextRow>("nextRowWithZone:"),
                         ks::method<fetchRow>("fetchRowWithZone:"),
                         ks::method<describeResults>("describeResults"),
                     });
KS_REGISTER_CATEGORY(OracleChannel, OVCursorSwapping,
                     {
                         ks::method<swapIn>("swapInReturnedCursor:"),
                         ks::method<swapOut>("swapOutReturnedCursor"),
                         ks::method<enterFetchMode>("enterFetchMode"),
                     });
