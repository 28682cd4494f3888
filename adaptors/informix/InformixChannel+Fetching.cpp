// InformixChannel fetching: the select, the columns of the attributes to
// fetch, one row per FETCH, describing a statement's results, and the end
// of a fetch, which closes the cursor, puts the default isolation back
// after a locking select and ends the channel's own transaction. While
// _fetchInProgress is set the context counts this channel as fetching.
#include "adaptors/informix/InformixChannel.h"
#include "adaptors/informix/InformixColumn.h"
#include "adaptors/informix/InformixSQLExpression.h"
#include "adaptors/informix/_InformixChannelSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVFetch.h"

namespace {

using informix::channel::contextOf;
using informix::channel::delegateAnswers;
using informix::channel::endOwnTransaction;
using ks::sel;
using ks::str;

void enterFetchMode(InformixChannel* self, SEL) {
  contextOf(self)->informixChannelWillBeginFetching(self);
  self->_fetchInProgress = 1;
  self->_rowsInBuffer = self->_nextRowInBuffer = self->_rowsProcessedCount = 0;
}

void dropColumns(InformixChannel* self) {
  KSRelease(self->_selectedAttributes);
  self->_selectedAttributes = nil;
  self->_selectedColumns->removeAllObjects();
}

void exitFetchMode(InformixChannel* self, SEL) {
  dropColumns(self);
  close_curs(&self->_cursor, self->_connection);
  if (self->_cursor.lock_rows) self->informixSetIsolationTo(0);
  if (self->_fetchInProgress) {
    if (self->_debug)
      KSLog(str<" *** %@ %d row%s processed\n">(), self, static_cast<int>(self->_rowsProcessedCount),
            self->_rowsProcessedCount == 1 ? "" : "s");
    self->_fetchInProgress = 0;
    contextOf(self)->informixChannelDidEndFetching(self);
    if (delegateAnswers(self, OVAdaptorChannel::kDelegateDidFinishFetching))
      ks::send<void>(self->_delegate, sel<"adaptorChannelDidFinishFetching:">(), self);
    endOwnTransaction(self, true);
  }
  self->_rowsInBuffer = self->_nextRowInBuffer = self->_rowsProcessedCount = 0;
}

void cancelFetch(InformixChannel* self, SEL) {
  if (self->_debug) KSLog(str<" !!! %@ fetch canceled">(), self);
  if (self->_fetchInProgress) self->exitFetchMode();
}

void defineColumns(InformixChannel* self, SEL) {
  self->_rowCapacity = 1;
  KSArray* attributes = self->_selectedAttributes;
  for (uint32_t i = 0, n = attributes ? attributes->count() : 0; i < n; ++i) {
    auto* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(i));
    InformixColumn* column = InformixColumn::class_()->alloc()->initWithAttribute_channel(attribute, self);
    self->_selectedColumns->addObject(column);
    KSRelease(column);
    if (!column->defineWithCursor_selectPosition_rowCapacity(&self->_cursor, static_cast<int32_t>(i),
                                                              static_cast<int32_t>(self->_rowCapacity)))
      self->raiseInformixError();
  }
}

void setAttributesToFetch(InformixChannel* self, SEL cmd, KSArray* attributes) {
  if (!self->_fetchInProgress)
    ov::adaptor::fail(KSInternalInconsistencyException, self, cmd,
                      "%@ -- %@ 0x%x: Illegal attempt to setAttributesToFetch without fetch in progress");
  dropColumns(self);
  self->_selectedAttributes = KSRetain(attributes);
  self->defineColumnsForSelectedAttributes();
}

KSArray* attributesToFetch(InformixChannel* self, SEL) { return self->_selectedAttributes; }

KSMutableDictionary* nextRow(InformixChannel* self, SEL, KSZone* zone) {
  KSMutableArray* columns = self->_selectedColumns;
  uint32_t n = columns->count();
  id stackValues[32];
  id* values = n <= 32 ? stackValues : new id[n];
  uint32_t made = 0;
  KSMutableDictionary* row = nil;
  KS_DURING
    for (; made < n; ++made)
      values[made] = ks::as<InformixColumn>(columns->objectAtIndex(made))
                         ->fetchFromIndex_zone(static_cast<int32_t>(self->_nextRowInBuffer), zone);
    row = self->dictionaryWithObjects_forAttributes_zone(values, self->_selectedAttributes, zone);
  KS_HANDLER
    for (uint32_t i = 0; i < made; ++i) KSRelease(values[i]);
    if (values != stackValues) delete[] values;
    localException->raise();
  KS_ENDHANDLER
  for (uint32_t i = 0; i < n; ++i) KSRelease(values[i]);
  if (values != stackValues) delete[] values;
  self->_nextRowInBuffer++;
  self->_rowsProcessedCount++;
  return row;
}

KSMutableDictionary* fetchRow(InformixChannel* self, SEL cmd, KSZone* zone) {
  if (!ov::adaptor::beginFetchingRow(self, cmd)) return nil;
  if (self->_rowsProcessedCount == 0 || self->_nextRowInBuffer >= self->_rowsInBuffer) {
    if (fetch_curs(&self->_cursor, static_cast<int32_t>(self->_rowCapacity), self->_connection) != 0 &&
        self->_cursor.sqlcode != 100) {
      ifx_sqlca saved = *fnsqlca();
      self->exitFetchMode();
      *fnsqlca() = saved;
      self->raiseInformixError();
    }
    self->_rowsInBuffer = static_cast<uint32_t>(self->_cursor.rows_processed) - self->_rowsProcessedCount;
    self->_nextRowInBuffer = 0;
  }
  if (self->_nextRowInBuffer >= self->_rowsInBuffer) {
    self->exitFetchMode();
    return nil;
  }
  KSMutableDictionary* row = self->nextRowWithZone(zone);
  if (row && delegateAnswers(self, OVAdaptorChannel::kDelegateDidFetchRow))
    ks::send<id>(self->_delegate, sel<"adaptorChannel:didFetchRow:">(), self, row);
  return row;
}

KSArray* describeResults(InformixChannel* self, SEL) {
  if (self->_debug) KSLog(str<"describeResults">());
  KSMutableArray* attributes = KSMutableArray::class_()->array();
  for (int32_t position = 0;; ++position) {
    OVAttribute* attribute = InformixColumn::class_()->attributeAtPosition_cursor(position, &self->_cursor);
    if (!attribute) break;
    attributes->addObject(attribute);
  }
  if (attributes->count() == 0) self->raiseInformixError();
  if (self->_debug) KSLog(str<"describeResults (return)">());
  return attributes;
}

void selectAttributes(InformixChannel* self, SEL, KSArray* attributes, OVFetchSpecification* fetch, BOOL lock,
                      OVEntity* entity) {
  self->_cursor.lock_rows = lock ? 1 : 0;
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateShouldSelectAttributes) &&
      !ks::send<BOOL>(self->_delegate, sel<"adaptorChannel:shouldSelectAttributes:fetchSpecification:lock:entity:">(),
                      self, attributes, fetch, lock, entity))
    return;
  OVSQLExpression* expression;
  KSString* query = entity->externalQuery();
  if (query && !fetch->qualifier()) {
    expression = InformixSQLExpression::class_()->expressionForString(query);
  } else {
    auto* cls = ks::asClass<OVSQLExpression>(contextOf(self)->adaptor()->expressionClass());
    expression = cls->selectStatementForAttributes_lock_fetchSpecification_entity(attributes, lock, fetch, entity);
  }
  self->evaluateExpression(expression);
  self->setAttributesToFetch(attributes);
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateDidSelectAttributes))
    ks::send<void>(self->_delegate, sel<"adaptorChannel:didSelectAttributes:fetchSpecification:lock:entity:">(),
                   self, attributes, fetch, lock, entity);
}

}  // namespace

KS_REGISTER_CATEGORY(InformixChannel, Fetching,
                     {
                         ks::method<enterFetchMode>("enterFetchMode"),
                         ks::method<exitFetchMode>("exitFetchMode"),
                         ks::method<cancelFetch>("cancelFetch"),
                         ks::method<defineColumns>("defineColumnsForSelectedAttributes"),
                         ks::method<setAttributesToFetch>("setAttributesToFetch:"),
                         ks::method<attributesToFetch>("attributesToFetch"),
                         ks::method<nextRow>("nextRowWithZone:"),
                         ks::method<fetchRow>("fetchRowWithZone:"),
                         ks::method<describeResults>("describeResults"),
                         ks::method<selectAttributes>("selectAttributes:fetchSpecification:lock:entity:"),
                     });
