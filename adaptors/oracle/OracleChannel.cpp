// The life of an OracleChannel: init, dealloc, opening and closing its
// cursor, the accessors, and the raise every failure of the call interface
// ends in. _opened is YES exactly while the context counts the channel as
// an open cursor.
#include "adaptors/oracle/OracleChannel.h"

#include <string>

#include "adaptors/oracle/OracleContext.h"
#include "adaptors/oracle/_OracleChannelSupport.h"
#include "adaptors/oracle/_OracleSQLExpressionSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "platform/oraclecall/OracleCall.h"

namespace {

using ks::sel;
using oracle::channel::contextOf;

OracleChannel* initWithOracleContext(OracleChannel* self, SEL, OracleContext* context) {
  self = ks::sendSuper<OracleChannel*>(&OracleChannel::_obrt_class, self, sel<"initWithAdaptorContext:">(), context);
  if (!self) return nil;
  self->_selectedColumns = KSRetain(KSMutableArray::class_()->array());
  self->_fetchBufferLength = static_cast<uint32_t>(4 * KSPageSize());
  self->_cda = static_cast<OracleCursorArea*>(KSZoneCalloc(self->zone(), 1, sizeof(OracleCursorArea)));
  return self;
}

void dealloc(OracleChannel* self, SEL) {
  if (self->_opened) {
    KS_DURING
      self->closeChannel();
    KS_HANDLER
      // Nothing may raise out of dealloc; the cursor is gone either way.
    KS_ENDHANDLER
  }
  KSRelease(self->_selectedAttributes);
  KSRelease(self->_selectedColumns);
  KSRelease(self->_bindVariables);
  KSRelease(self->_storedProcedureBindings);
  KSRelease(self->_lastStatementParsed);
  OracleCursorArea* own = self->_extraCda ? self->_extraCda : self->_cda;
  KSZoneFree(KSZoneFromPointer(own), own);
  ks::sendSuper<void>(&OracleChannel::_obrt_class, self, sel<"dealloc">());
}

OracleCursorArea* cursorDataArea(OracleChannel* self, SEL) { return self->_opened ? self->_cda : nullptr; }
BOOL isOpen(OracleChannel* self, SEL) { return self->_opened; }
BOOL isFetchInProgress(OracleChannel* self, SEL) { return self->_fetchInProgress; }
uint32_t fetchBufferLength(OracleChannel* self, SEL) { return self->_fetchBufferLength; }
void setFetchBufferLength(OracleChannel* self, SEL, uint32_t length) { self->_fetchBufferLength = length; }
KSArray* attributesToFetch(OracleChannel* self, SEL) { return self->_selectedAttributes; }

void forgetLastParse(OracleChannel* self) {
  KSRelease(self->_lastStatementParsed);
  self->_lastStatementParsed = nil;
}

void openChannel(OracleChannel* self, SEL cmd) {
  if (self->_opened) return;
  OracleContext* context = contextOf(self);
  context->oracleChannelWillOpen(self);
  OracleLogonArea* lda = context->logonDataArea();
  if (!lda) {
    context->oracleChannelDidClose(self);
    ov::adaptor::fail(OVGeneralAdaptorException, self, cmd, "%@ -- %@ 0x%x: Unable to open channel.  Unable to logon.");
  }
  if (oopen(self->_cda, lda, nullptr, 0, -1, nullptr, -1) != 0) {
    // The message is read while the logon still stands.
    KS_DURING
      self->raiseOracleError();
    KS_HANDLER
      context->oracleChannelDidClose(self);
      localException->raise();
    KS_ENDHANDLER
  }
  self->_opened = YES;
}

void closeChannel(OracleChannel* self, SEL) {
  if (!self->_opened) return;
  if (self->_fetchInProgress) self->cancelFetch();
  forgetLastParse(self);
  KSRelease(self->_bindVariables);
  self->_bindVariables = nil;
  int failed = oclose(self->_cda);
  uint16_t code = self->_cda->returnCode;
  self->_opened = NO;
  OracleContext* context = contextOf(self);
  if (failed == 0) {
    context->oracleChannelDidClose(self);
    return;
  }
  // The message needs the logon, which the last channel's close ends.
  char message[1024] = {0};
  OracleLogonArea* lda = context->logonDataArea();
  if (lda) oerhms(lda, static_cast<int16_t>(code), message, sizeof message);
  context->oracleChannelDidClose(self);
  ks::raise(OVGeneralAdaptorException, "%s", message);
}

void raiseOracleError(OracleChannel* self, SEL) {
  forgetLastParse(self);
  char message[1024] = {0};
  OracleLogonArea* lda = contextOf(self)->logonDataArea();
  if (lda) oerhms(lda, static_cast<int16_t>(self->_cda->returnCode), message, sizeof message);
  KSString* text = KSString::class_()->stringWithUTF8String(message);
  KSString* statement = self->_currentExpression ? self->_currentExpression->statement() : nil;
  uint32_t offset = self->_cda->parseErrorOffset;
  if (statement && offset < statement->length()) {
    std::string marked = statement->UTF8String();
    // The offset counts bytes of the text the server got; this text is
    // the same statement, so a byte offset of it is close enough to mark.
    if (offset <= marked.size()) marked.insert(offset, " !!! ");
    KSString* shown = oracle::sql::maskedStatement(KSString::class_()->stringWithUTF8String(marked.c_str()));
    text = KSString::class_()->stringWithFormat(ks::str<"%@%@">(), text, shown);
  }
  ks::raise(OVGeneralAdaptorException, "%@", text);
}

}  // namespace

void oracle::channel::rollbackOwnTransaction(OracleChannel* self) {
  if (!self->_beganTransaction) return;
  self->_beganTransaction = NO;
  OracleContext* context = contextOf(self);
  if (context->transactionNestingLevel() == 0) return;
  KS_DURING
    context->rollbackTransaction();
  KS_HANDLER
  KS_ENDHANDLER
}

KS_CLASS_DEFINITION(OracleChannel, OVAdaptorChannel);
KS_REGISTER_CLASS(OracleChannel,
                  {
                      ks::method<initWithOracleContext>("initWithOracleContext:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<cursorDataArea>("cursorDataArea"),
                      ks::method<isOpen>("isOpen"),
                      ks::method<isFetchInProgress>("isFetchInProgress"),
                      ks::method<fetchBufferLength>("fetchBufferLength"),
                      ks::method<setFetchBufferLength>("setFetchBufferLength:"),
                      ks::method<attributesToFetch>("attributesToFetch"),
                      ks::method<openChannel>("openChannel"),
                      ks::method<closeChannel>("closeChannel"),
                      ks::method<raiseOracleError>("raiseOracleError"),
                  },
                  {},
                  {
                      ks::ivar<&OracleChannel::_cda>("_cda"),
                      ks::ivar<&OracleChannel::_currentExpression>("_currentExpression"),
                      ks::ivar<&OracleChannel::_selectedAttributes>("_selectedAttributes"),
                      ks::ivar<&OracleChannel::_selectedColumns>("_selectedColumns"),
                      ks::ivar<&OracleChannel::_fetchBufferLength>("_fetchBufferLength"),
                      ks::ivar<&OracleChannel::_rowCapacity>("_rowCapacity"),
                      ks::ivar<&OracleChannel::_rowsInBuffer>("_rowsInBuffer"),
                      ks::ivar<&OracleChannel::_nextRowInBuffer>("_nextRowInBuffer"),
                      ks::ivar<&OracleChannel::_rowsProcessedCount>("_rowsProcessedCount"),
                      ks::ivar<&OracleChannel::_bindVariables>("_bindVariables"),
                      ks::ivar<&OracleChannel::_lastStatementParsed>("_lastStatementParsed"),
                      ks::ivar<&OracleChannel::_beganTransaction>("_beganTransaction"),
                      ks::ivar<&OracleChannel::_fetchInProgress>("_fetchInProgress"),
                      ks::ivar<&OracleChannel::_opened>("_opened"),
                      ks::ivar<&OracleChannel::_extraCda>("_extraCda"),
                      ks::ivar<&OracleChannel::_storedProcedureBindings>("_storedProcedureBindings"),
                  });
