// OracleByteColumn: characters and bytes in slots of the attribute's width,
// as raw bytes (24), fixed blank-padded text (96) or text (8). A slot never
// takes more than the width: a longer input is refused before it is copied.
#include <cstring>

#include "adaptors/oracle/OracleColumn.h"
#include "adaptors/oracle/_OracleColumnSupport.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"
#include "platform/oraclecall/OracleCall.h"

bool oracle::column::isNull(id value) { return value == ks::toId(OVNull::class_()->null()); }

KSData* oracle::column::bytesOfInput(OracleConcreteColumn* self, id value) {
  id converted = self->_attribute->adaptorValueByConvertingAttributeValue(value);
  if (converted && ks::rootFace(converted)->isKindOfClass(KSString::class_()))
    return ks::as<KSString>(converted)->dataUsingEncoding_allowLossyConversion(self->_encoding, YES);
  if (!converted || !ks::rootFace(converted)->isKindOfClass(KSData::class_()))
    ks::raise(OVGeneralAdaptorException, "unable to create a byte representation for class \"%@\"",
              converted ? KSStringFromClass(ks::rootFace(converted)->isa) : ks::str<"nil">());
  return ks::as<KSData>(converted);
}

id oracle::column::newValueFromBytes(OracleConcreteColumn* self, const void* bytes, uint32_t length, bool isData) {
  if (isData) return self->_attribute->newValueForBytes_length(bytes, length);
  return self->_attribute->newValueForBytes_length_encoding(bytes, length, self->_encoding);
}

void oracle::column::refuseInput(OracleConcreteColumn* self, id value, const char* why) {
  ks::raise(OVGeneralAdaptorException, "unable to take the input value: %@ for attribute \"%@\" because %s", value,
            self->_attributeName, why);
}

namespace {

using ks::sel;

bool contains(KSString* text, const char* part) {
  return text && text->rangeOfString(KSString::class_()->stringWithUTF8String(part)).length > 0;
}

OracleByteColumn* initWithAttributeChannel(OracleByteColumn* self, SEL cmd, OVAttribute* attribute,
                                           OVAdaptorChannel* channel) {
  self = ks::as<OracleByteColumn>(
      ks::sendSuper<OracleConcreteColumn*>(&OracleByteColumn::_obrt_class, self, cmd, attribute, channel));
  if (!self) return nil;
  KSString* type = attribute->externalType();
  if (contains(type, "RAW")) self->_clientType = ORACLECALL_LONG_RAW;
  else if (type && type->isEqualToString(ks::str<"CHAR">())) self->_clientType = ORACLECALL_CHAR;
  else self->_clientType = ORACLECALL_LONG;
  self->_columnLength = int32_t(attribute->width());
  return self;
}

id fetchFromIndex(OracleByteColumn* self, SEL, int32_t row, KSZone*) {
  if (self->_indicator[row] == -1) return ks::toId(OVNull::class_()->null());
  const unsigned char* slot = self->_columnBuffer + size_t(self->_columnLength) * size_t(row);
  uint32_t length = self->_returnLength[row];
  // Fixed text comes blank-padded to the slot; a value of blanks only keeps one.
  if (self->_clientType == ORACLECALL_CHAR)
    while (length > 1 && slot[length - 1] == ' ') length--;
  return oracle::column::newValueFromBytes(self, slot, length, self->_adaptorValueType == OVAdaptorBytesType);
}

void takeInputValue(OracleByteColumn* self, SEL, id value) {
  if (oracle::column::isNull(value)) {
    self->_indicator[0] = -1;
    return;
  }
  KSData* data = oracle::column::bytesOfInput(self, value);
  uint32_t length = data->length();
  uint32_t width = self->_attribute->width();
  if (length > width)
    ks::raise(OVGeneralAdaptorException,
              "unable to take the input value: %@ for attribute \"%@\" because the length of the value (%i) exceeds "
              "the externalSize of the attribute (%i)",
              value, self->_attributeName, length, width);
  std::memcpy(self->_columnBuffer, data->bytes(), length);
  self->_indicator[0] = 0;
  self->_returnLength[0] = uint16_t(length);
}

}  // namespace

KS_CLASS_DEFINITION(OracleByteColumn, OracleConcreteColumn);
KS_REGISTER_CLASS(OracleByteColumn, {
                                        ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                                        ks::method<fetchFromIndex>("fetchFromIndex:zone:"),
                                        ks::method<takeInputValue>("takeInputValue:"),
                                    });
