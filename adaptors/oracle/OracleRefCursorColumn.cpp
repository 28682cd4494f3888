// OracleRefCursorColumn: a result cursor a procedure hands back. The column
// owns the zero-filled 64-byte cursor area the server's cursor is bound
// into, from its creation to its release.
#include "adaptors/oracle/OracleColumn.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/model/OVAttribute.h"
#include "platform/oraclecall/OracleCall.h"

namespace {

using ks::sel;

OracleRefCursorColumn* initWithAttributeChannel(OracleRefCursorColumn* self, SEL cmd, OVAttribute* attribute,
                                                OVAdaptorChannel* channel) {
  self = ks::as<OracleRefCursorColumn>(
      ks::sendSuper<OracleConcreteColumn*>(&OracleRefCursorColumn::_obrt_class, self, cmd, attribute, channel));
  if (!self) return nil;
  self->_clientType = ORACLECALL_CURSOR;
  self->_columnLength = int32_t(sizeof(OracleCursorArea));
  self->_columnBuffer = static_cast<unsigned char*>(KSZoneCalloc(KSZoneFromPointer(self), 1, sizeof(OracleCursorArea)));
  return self;
}

// The area is the column's buffer; there are no rows to clean up.
void cleanUpBuffers(OracleRefCursorColumn* self, SEL) {
  if (self->_columnBuffer) KSZoneFree(KSZoneFromPointer(self), self->_columnBuffer);
  self->_columnBuffer = nullptr;
}

BOOL canUseArrayFetching(OracleRefCursorColumn*, SEL) { return NO; }

void bindToVariable(OracleRefCursorColumn* self, SEL, KSString* name, OracleCursorArea* cda) {
  int result = obndra(cda, name->cString(), -1, self->_columnBuffer, self->_columnLength, ORACLECALL_CURSOR, -1,
                      nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, 0);
  if (result != 0)
    ks::raise(OVGeneralAdaptorException, "Unable to perform the BIND step for variable %@. Oracle error %i", name,
              result);
}

void takeInputValue(OracleRefCursorColumn*, SEL, id) {}

OracleCursorArea* cursorFromColumn(OracleRefCursorColumn* self, SEL) {
  return reinterpret_cast<OracleCursorArea*>(self->_columnBuffer);
}

}  // namespace

KS_CLASS_DEFINITION(OracleRefCursorColumn, OracleConcreteColumn);
KS_REGISTER_CLASS(OracleRefCursorColumn,
                  {
                      ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                      ks::method<cleanUpBuffers>("cleanUpBuffers"),
                      ks::method<canUseArrayFetching>("canUseArrayFetching"),
                      ks::method<bindToVariable>("bindToVariableNamed:withCda:"),
                      ks::method<takeInputValue>("takeInputValue:"),
                      ks::method<cursorFromColumn>("cursorFromColumn"),
                  });
