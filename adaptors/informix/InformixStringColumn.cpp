// InformixStringColumn: characters fetched as zero-terminated strings of
// the attribute's width.
#include <cstring>

#include "adaptors/informix/_InformixColumnSupport.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;

InformixColumn* initWithAttributeChannel(InformixColumn* self, SEL, OVAttribute* attribute, OVAdaptorChannel* channel) {
  self = ks::sendSuper<InformixColumn*>(&InformixStringColumn::_obrt_class, self, sel<"initWithAttribute:channel:">(),
                                        attribute, channel);
  if (!self) return nil;
  self->_clientType = IFX_C_STRING;
  self->_columnLength = static_cast<int32_t>(attribute->width()) + 1;
  return self;
}

BOOL define(InformixColumn* self, SEL, informix_cursor* cursor, int32_t position, int32_t capacity) {
  return informix::column::define(self, cursor, position, capacity);
}

id fetch(InformixColumn* self, SEL, int32_t index, KSZone*) {
  const char* data = informix::column::rowData(self, index);
  if (!data) return ks::toId(OVNull::class_()->null());
  size_t length = strnlen(data, static_cast<size_t>(self->_columnLength));
  id value = self->_attribute->newValueForBytes_length_encoding(data, static_cast<uint32_t>(length), self->_encoding);
  if (self->_indicator[index] != 0) {
    KSRelease(value);
    return nil;
  }
  return value;
}

}  // namespace

KS_CLASS_DEFINITION(InformixStringColumn, InformixColumn);
KS_REGISTER_CLASS(InformixStringColumn, {
                                            ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                                            ks::method<define>("defineWithCursor:selectPosition:rowCapacity:"),
                                            ks::method<fetch>("fetchFromIndex:zone:"),
                                        });
