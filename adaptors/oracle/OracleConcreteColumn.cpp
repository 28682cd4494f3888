// OracleConcreteColumn, what every concrete column shares: its fields from
// the attribute, its buffers, and the define and bind calls. The four
// buffer pointers are all null or all set; the slots and the indicator
// block come from the column's zone and go back to it.
#include <cstring>

#include "adaptors/oracle/OracleColumn.h"
#include "adaptors/oracle/_OracleColumnSupport.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVAttribute.h"
#include "platform/oraclecall/OracleCall.h"

namespace {

using ks::sel;

OracleConcreteColumn* initWithAttributeChannel(OracleConcreteColumn* self, SEL, OVAttribute* attribute,
                                               OVAdaptorChannel* channel) {
  self = ks::sendSuper<OracleConcreteColumn*>(&OracleConcreteColumn::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_attributeName = ks::as<KSString>(ks::rootFace(attribute->name())->copy());
  self->_channel = channel;
  self->_attribute = KSRetain(attribute);
  // A column made without a channel (a described attribute, a test) reads
  // and writes the default C-string encoding.
  self->_encoding = channel ? channel->adaptorContext()->adaptor()->databaseEncoding() : ks::defaultCStringEncoding();
  self->_adaptorValueType = attribute->adaptorValueType();
  return self;
}

void cleanUpBuffers(OracleConcreteColumn* self, SEL) {
  KSZone* zone = KSZoneFromPointer(self);
  if (self->_columnBuffer) KSZoneFree(zone, self->_columnBuffer);
  if (self->_indicator) KSZoneFree(zone, self->_indicator);
  self->_columnBuffer = nullptr;
  self->_indicator = nullptr;
  self->_returnLength = nullptr;
  self->_returnCode = nullptr;
}

void dealloc(OracleConcreteColumn* self, SEL) {
  KSRelease(self->_attributeName);
  KSRelease(self->_attribute);
  self->cleanUpBuffers();
  ks::sendSuper<void>(&OracleConcreteColumn::_obrt_class, self, sel<"dealloc">());
}

// One block of 6 bytes per row: the indicators, then the lengths, then the
// codes, so a 16-bit alignment holds for each array.
void allocateRows(OracleConcreteColumn* self, SEL, int32_t rows) {
  self->cleanUpBuffers();
  size_t count = size_t(rows > 0 ? rows : 1);
  KSZone* zone = KSZoneFromPointer(self);
  auto* block = static_cast<int16_t*>(KSZoneCalloc(zone, count, 6));
  for (size_t i = 0; i < count; i++) block[i] = -1;
  self->_indicator = block;
  self->_returnLength = reinterpret_cast<uint16_t*>(block + count);
  self->_returnCode = reinterpret_cast<uint16_t*>(block + 2 * count);
  size_t slot = size_t(self->_columnLength > 0 ? self->_columnLength : 0);
  self->_columnBuffer = static_cast<unsigned char*>(KSZoneCalloc(zone, count, slot > 0 ? slot : 1));
}

int32_t columnLength(OracleConcreteColumn* self, SEL) { return self->_columnLength; }
OVAttribute* attribute(OracleConcreteColumn* self, SEL) { return self->_attribute; }
BOOL canUseArrayFetching(OracleConcreteColumn*, SEL) { return YES; }

void define(OracleConcreteColumn* self, SEL, OracleCursorArea* cda, int32_t position, int32_t rows) {
  self->_allocateRows(rows);
  int result = odefin(cda, position + 1, self->_columnBuffer, self->_columnLength, self->_clientType, -1,
                      self->_indicator, nullptr, -1, -1, self->_returnLength, self->_returnCode);
  if (result != 0) {
    self->cleanUpBuffers();
    ks::raise(OVGeneralAdaptorException, "Unable to perform the DEFINE step for column %@. Oracle error %i",
              self->_attribute->columnName(), result);
  }
}

void bindToVariable(OracleConcreteColumn* self, SEL, KSString* name, OracleCursorArea* cda) {
  self->_allocateRows(1);
  self->_returnLength[0] = 0;
  self->_returnCode[0] = 0;
  int result = obndra(cda, name->cString(), -1, self->_columnBuffer, self->_columnLength, self->_clientType, -1,
                      self->_indicator, self->_returnLength, self->_returnCode, 0, nullptr, nullptr, 0, 0);
  if (result != 0)
    ks::raise(OVGeneralAdaptorException, "Unable to perform the BIND step for variable %@. Oracle error %i", name,
              result);
}

}  // namespace

KS_CLASS_DEFINITION(OracleConcreteColumn, OracleColumn);
KS_REGISTER_CLASS(OracleConcreteColumn,
                  {
                      ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<cleanUpBuffers>("cleanUpBuffers"),
                      ks::method<allocateRows>("_allocateRows:"),
                      ks::method<columnLength>("columnLength"),
                      ks::method<attribute>("attribute"),
                      ks::method<canUseArrayFetching>("canUseArrayFetching"),
                      ks::method<define>("defineWithCursor:selectPosition:rowCapacity:"),
                      ks::method<bindToVariable>("bindToVariableNamed:withCda:"),
                  },
                  {},
                  {
                      ks::ivar<&OracleConcreteColumn::_attributeName>("_attributeName"),
                      ks::ivar<&OracleConcreteColumn::_channel>("_channel"),
                      ks::ivar<&OracleConcreteColumn::_attribute>("_attribute"),
                      ks::ivar<&OracleConcreteColumn::_indicator>("_indicator"),
                      ks::ivar<&OracleConcreteColumn::_returnLength>("_returnLength"),
                      ks::ivar<&OracleConcreteColumn::_returnCode>("_returnCode"),
                      ks::ivar<&OracleConcreteColumn::_columnBuffer>("_columnBuffer"),
                      ks::ivar<&OracleConcreteColumn::_encoding>("_encoding"),
                      ks::ivar<&OracleConcreteColumn::_adaptorValueType>("_adaptorValueType"),
                      ks::ivar<&OracleConcreteColumn::_clientType>("_clientType"),
                      ks::ivar<&OracleConcreteColumn::_columnLength>("_columnLength"),
                  });
