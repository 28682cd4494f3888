// InformixBLOBColumn: TEXT and BYTE values through in-memory locators whose
// buffer the client library allocates at each fetch; the column frees it
// once the value is made.
#include <cstdlib>
#include <cstring>

#include "adaptors/informix/_InformixColumnSupport.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;

void freshLocator(char* at) {
  ifx_locator locator{};
  locator.kind = 1;
  locator.bufferSize = -1;
  std::memcpy(at, &locator, sizeof locator);
}

InformixColumn* initWithAttributeChannel(InformixBLOBColumn* self, SEL, OVAttribute* attribute,
                                         OVAdaptorChannel* channel) {
  self = ks::sendSuper<InformixBLOBColumn*>(&InformixBLOBColumn::_obrt_class, self,
                                            sel<"initWithAttribute:channel:">(), attribute, channel);
  if (!self) return nil;
  self->_clientType = IFX_C_LOCATOR;
  self->_columnLength = sizeof(ifx_locator);
  self->_cursor = nullptr;
  self->_position = 0;
  self->_objectIsData = NO;
  return self;
}

InformixColumn* initForData(InformixBLOBColumn* self, SEL, OVAttribute* attribute, OVAdaptorChannel* channel) {
  self = ks::as<InformixBLOBColumn>(self->initWithAttribute_channel(attribute, channel));
  if (self) self->_objectIsData = YES;
  return self;
}

BOOL define(InformixBLOBColumn* self, SEL, informix_cursor* cursor, int32_t position, int32_t capacity) {
  if (!informix::column::define(self, cursor, position, capacity)) return NO;
  for (int32_t row = 0; row < (capacity > 0 ? capacity : 1); row++)
    freshLocator(self->_columnBuffer + static_cast<size_t>(row) * sizeof(ifx_locator));
  self->_cursor = cursor;
  self->_position = position;
  return YES;
}

id fetch(InformixBLOBColumn* self, SEL, int32_t index, KSZone*) {
  if (!self->_columnBuffer) return ks::toId(OVNull::class_()->null());
  char* at = self->_columnBuffer + static_cast<size_t>(index) * sizeof(ifx_locator);
  ifx_locator locator;
  std::memcpy(&locator, at, sizeof locator);
  if (!locator.buffer || (self->_indicator && self->_indicator[index] == -1)) {
    std::free(locator.buffer);
    freshLocator(at);
    return ks::toId(OVNull::class_()->null());
  }
  KSString* type = self->_attribute->externalType();
  bool text = self->_adaptorValueType == OVAdaptorCharactersType && type && type->hasPrefix(ks::str<"TEXT">());
  uint32_t size = locator.size > 0 ? static_cast<uint32_t>(locator.size) : 0;
  id value = text ? self->_attribute->newValueForBytes_length_encoding(locator.buffer, size, self->_encoding)
                  : self->_attribute->newValueForBytes_length(locator.buffer, size);
  std::free(locator.buffer);
  freshLocator(at);
  return value;
}

void cleanUpBuffers(InformixBLOBColumn* self, SEL) {
  if (self->_columnBuffer) {
    ifx_locator locator;
    std::memcpy(&locator, self->_columnBuffer, sizeof locator);
    std::free(locator.buffer);
  }
  ks::sendSuper<void>(&InformixBLOBColumn::_obrt_class, self, sel<"cleanUpBuffers">());
}

}  // namespace

KS_CLASS_DEFINITION(InformixBLOBColumn, InformixColumn);
KS_REGISTER_CLASS(InformixBLOBColumn,
                  {
                      ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                      ks::method<initForData>("initForDataWithAttribute:channel:"),
                      ks::method<define>("defineWithCursor:selectPosition:rowCapacity:"),
                      ks::method<fetch>("fetchFromIndex:zone:"),
                      ks::method<cleanUpBuffers>("cleanUpBuffers"),
                  },
                  {},
                  {
                      ks::ivar<&InformixBLOBColumn::_cursor>("_cursor"),
                      ks::ivar<&InformixBLOBColumn::_position>("_position"),
                      ks::ivar<&InformixBLOBColumn::_objectIsData>("_objectIsData"),
                  });
