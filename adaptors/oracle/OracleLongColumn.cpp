// OracleLongColumn: LONG and LONG RAW values, one row at a time. A fetched
// value that fills its slot continues in pieces read from the cursor until
// a piece shorter than the slot arrives (an empty one when the length is a
// multiple of the slot). An input value is bound when it is taken, as a
// 32-bit length followed by its bytes.
#include <cstring>

#include "adaptors/oracle/OracleColumn.h"
#include "adaptors/oracle/_OracleColumnSupport.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"
#include "platform/oraclecall/OracleCall.h"

namespace {

using ks::sel;

bool isLongText(OVAttribute* attribute) {
  KSString* type = attribute->externalType();
  return type && type->isEqualToString(ks::str<"LONG">());
}

// The largest multiple of the page size a 16-bit length can still report.
int32_t slotLength() {
  int32_t page = int32_t(KSPageSize());
  return page > 0 && page <= 65535 ? 65535 / page * page : 65535;
}

OracleLongColumn* initWithAttributeChannel(OracleLongColumn* self, SEL cmd, OVAttribute* attribute,
                                           OVAdaptorChannel* channel) {
  self = ks::as<OracleLongColumn>(
      ks::sendSuper<OracleConcreteColumn*>(&OracleLongColumn::_obrt_class, self, cmd, attribute, channel));
  if (!self) return nil;
  self->_clientType = isLongText(attribute) ? ORACLECALL_LONG : ORACLECALL_LONG_RAW;
  self->_columnLength = slotLength();
  self->_cda = nullptr;
  self->_position = 0;
  self->_objectIsData = attribute->adaptorValueType() == OVAdaptorBytesType;
  self->_variableName = nil;
  return self;
}

OracleLongColumn* initForData(OracleLongColumn* self, SEL, OVAttribute* attribute, OVAdaptorChannel* channel) {
  self = ks::as<OracleLongColumn>(self->initWithAttribute_channel(attribute, channel));
  if (self) self->_objectIsData = YES;
  return self;
}

void dealloc(OracleLongColumn* self, SEL) {
  KSRelease(self->_variableName);
  ks::sendSuper<void>(&OracleLongColumn::_obrt_class, self, sel<"dealloc">());
}

BOOL canUseArrayFetching(OracleLongColumn*, SEL) { return NO; }

void define(OracleLongColumn* self, SEL cmd, OracleCursorArea* cda, int32_t position, int32_t rows) {
  self->_cda = cda;
  self->_position = position;
  ks::sendSuper<void>(&OracleLongColumn::_obrt_class, self, cmd, cda, position, rows);
}

// The channel reports the cursor's error its own way; a column working
// without one says what failed itself.
[[noreturn]] void raisePieceError(OracleLongColumn* self, int code) {
  id channel = ks::toId(self->_channel);
  if (channel && ks::rootFace(channel)->respondsToSelector(sel<"raiseOracleError">()))
    ks::send<void>(channel, sel<"raiseOracleError">());
  ks::raise(OVGeneralAdaptorException, "Unable to read the long value of column %@. Oracle error %i",
            self->_attribute->columnName(), code);
}

id fetchFromIndex(OracleLongColumn* self, SEL, int32_t row, KSZone*) {
  if (self->_indicator[row] == -1) return ks::toId(OVNull::class_()->null());
  const unsigned char* slot = self->_columnBuffer + size_t(self->_columnLength) * size_t(row);
  uint32_t returned = self->_returnLength[row];
  if (returned < uint32_t(self->_columnLength))
    return oracle::column::newValueFromBytes(self, slot, returned, self->_objectIsData);
  KSMutableData* whole = KSMutableData::class_()->alloc()->initWithCapacity(2 * returned);
  whole->appendBytes_length(slot, returned);
  int32_t offset = int32_t(returned);
  for (;;) {
    uint32_t piece = 0;
    int code = oflng(self->_cda, self->_position + 1, self->_columnBuffer, self->_columnLength, self->_clientType,
                     &piece, offset);
    if (code != 0) {
      KSRelease(whole);
      raisePieceError(self, code);
    }
    whole->appendBytes_length(self->_columnBuffer, piece);
    offset += int32_t(piece);
    if (piece < uint32_t(self->_columnLength)) break;
  }
  id value = oracle::column::newValueFromBytes(self, whole->bytes(), whole->length(), self->_objectIsData);
  KSRelease(whole);
  return value;
}

void bindToVariable(OracleLongColumn* self, SEL, KSString* name, OracleCursorArea* cda) {
  self->_cda = cda;
  KSString* copy = ks::as<KSString>(ks::rootFace(name)->copy());
  KSRelease(self->_variableName);
  self->_variableName = copy;
}

void takeInputValue(OracleLongColumn* self, SEL, id value) {
  self->cleanUpBuffers();
  KSZone* zone = KSZoneFromPointer(self);
  auto* block = static_cast<int16_t*>(KSZoneCalloc(zone, 1, 6));
  self->_indicator = block;
  self->_returnLength = reinterpret_cast<uint16_t*>(block + 1);
  self->_returnCode = reinterpret_cast<uint16_t*>(block + 2);
  uint32_t length = 0;
  const void* bytes = nullptr;
  if (oracle::column::isNull(value)) {
    self->_indicator[0] = -1;
  } else {
    KSData* data = oracle::column::bytesOfInput(self, value);
    length = data->length();
    bytes = data->bytes();
    self->_indicator[0] = 0;
  }
  self->_clientType = isLongText(self->_attribute) ? ORACLECALL_LONG_VARCHAR : ORACLECALL_LONG_VARRAW;
  // A null still gets a slot, of length 0: the call wants a buffer.
  self->_columnBuffer = static_cast<unsigned char*>(KSZoneMalloc(zone, sizeof(uint32_t) + length));
  std::memcpy(self->_columnBuffer, &length, sizeof length);
  if (length) std::memcpy(self->_columnBuffer + sizeof length, bytes, length);
  self->_columnLength = -1;
  int result = obndra(self->_cda, self->_variableName->cString(), -1, self->_columnBuffer, -1, self->_clientType, -1,
                      self->_indicator, nullptr, self->_returnCode, 0, nullptr, nullptr, 0, 0);
  if (result != 0)
    ks::raise(OVGeneralAdaptorException, "Unable to perform the BIND step for variable %@. Oracle error %i",
              self->_variableName, result);
}

}  // namespace

KS_CLASS_DEFINITION(OracleLongColumn, OracleConcreteColumn);
KS_REGISTER_CLASS(OracleLongColumn,
                  {
                      ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                      ks::method<initForData>("initForDataWithAttribute:channel:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<canUseArrayFetching>("canUseArrayFetching"),
                      ks::method<define>("defineWithCursor:selectPosition:rowCapacity:"),
                      ks::method<fetchFromIndex>("fetchFromIndex:zone:"),
                      ks::method<bindToVariable>("bindToVariableNamed:withCda:"),
                      ks::method<takeInputValue>("takeInputValue:"),
                  },
                  {},
                  {
                      ks::ivar<&OracleLongColumn::_cda>("_cda"),
                      ks::ivar<&OracleLongColumn::_position>("_position"),
                      ks::ivar<&OracleLongColumn::_objectIsData>("_objectIsData"),
                      ks::ivar<&OracleLongColumn::_variableName>("_variableName"),
                  });
