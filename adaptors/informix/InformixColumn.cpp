// The abstract InformixColumn: its shared placeholder, which makes the
// concrete column an attribute needs, the buffers and the descriptor entry
// every column fills the same way, and the messages of the abstract class.
#include "adaptors/informix/InformixColumn.h"

#include <cstdlib>
#include <cstring>

#include "adaptors/informix/_InformixColumnSupport.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"

namespace informix::column {

BOOL define(InformixColumn* self, informix_cursor* cursor, int32_t position, int32_t capacity) {
  self->cleanUpBuffers();
  size_t rows = capacity > 0 ? static_cast<size_t>(capacity) : 1;
  size_t length = self->_columnLength > 0 ? static_cast<size_t>(self->_columnLength) : 1;
  self->_indicator = static_cast<int16_t*>(std::calloc(rows, sizeof(int16_t)));
  self->_columnBuffer = static_cast<char*>(std::calloc(rows, length));
  sqlda* area = cursor ? cursor->sqlda_ptr : nullptr;
  if (!area || position < 0 || position + 1 > area->sqld) {
    self->cleanUpBuffers();
    return NO;
  }
  ifx_sqlvar& entry = area->sqlvar[position];
  entry.sqltype = static_cast<int16_t>(self->_clientType);
  entry.sqllen = static_cast<int16_t>(self->_columnLength);
  entry.sqldata = self->_columnBuffer;
  entry.sqlind = self->_indicator;
  return YES;
}

const char* rowData(InformixColumn* self, int32_t index) {
  if (!self->_columnBuffer || !self->_indicator || self->_indicator[index] == -1) return nullptr;
  return self->_columnBuffer + static_cast<size_t>(index) * static_cast<size_t>(self->_columnLength);
}

void unreadable(InformixColumn* self, const char* what) {
  ks::raise(OVGeneralAdaptorException, "%s of attribute '%@' cannot be read", what, self->_attributeName);
}

}  // namespace informix::column

namespace {

using ks::sel;

InformixColumn* placeholder() {
  static InformixColumn* shared = ks::as<InformixColumn>(KSAllocateObject(InformixColumn::class_(), 0, nullptr));
  return shared;
}

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == InformixColumn::class_()) return ks::toId(placeholder());
  return KSAllocateObject(self, 0, zone);
}

Class columnClassForAttribute(Class, SEL, OVAttribute* attribute) {
  KSString* type = attribute->externalType();
  bool large = type && (type->hasPrefix(ks::str<"TEXT">()) || type->hasPrefix(ks::str<"BYTE">()));
  switch (attribute->adaptorValueType()) {
    case OVAdaptorCharactersType:
      return large ? Class(InformixBLOBColumn::class_()) : Class(InformixStringColumn::class_());
    case OVAdaptorNumberType:
      return InformixNumberColumn::class_();
    case OVAdaptorDateType:
      return InformixDateColumn::class_();
    default:
      return InformixBLOBColumn::class_();
  }
}

OVAttribute* formatAttribute(Class, SEL, OVAttribute* attribute) { return attribute; }

InformixColumn* initWithAttributeChannel(InformixColumn* self, SEL, OVAttribute* attribute, OVAdaptorChannel* channel) {
  if (self == placeholder()) {
    Class concrete = InformixColumn::class_()->columnClassForAttribute(attribute);
    InformixColumn* column = ks::as<InformixColumn>(KSAllocateObject(concrete, 0, nullptr));
    return column->initWithAttribute_channel(attribute, channel);
  }
  self = ks::sendSuper<InformixColumn*>(&InformixColumn::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_attributeName = ks::as<KSString>(attribute->name()->copy());
  self->_attribute = ks::as<OVAttribute>(ks::as<KSObject>(ks::toId(attribute))->retain());
  OVAdaptorContext* context = channel ? channel->adaptorContext() : nullptr;
  self->_encoding = context ? context->adaptor()->databaseEncoding() : ks::defaultCStringEncoding();
  self->_adaptorValueType = attribute->adaptorValueType();
  self->_indicator = nullptr;
  self->_columnBuffer = nullptr;
  return self;
}

void cleanUpBuffers(InformixColumn* self, SEL) {
  std::free(self->_indicator);
  std::free(self->_columnBuffer);
  self->_indicator = nullptr;
  self->_columnBuffer = nullptr;
}

void dealloc(InformixColumn* self, SEL) {
  self->cleanUpBuffers();
  KSRelease(ks::toId(self->_attributeName));
  KSRelease(ks::toId(self->_attribute));
  ks::sendSuper<void>(&InformixColumn::_obrt_class, self, sel<"dealloc">());
}

int32_t columnLength(InformixColumn* self, SEL) { return self->_columnLength; }
BOOL canUseArrayFetching(InformixColumn*, SEL) { return NO; }

[[noreturn]] void abstractMessage(InformixColumn* self, SEL cmd) {
  if (self->isa == InformixColumn::class_())
    ks::raise(KSInvalidArgumentException,
              "*** -%s cannot be sent to an abstract object of class %@: Create an concrete instance!",
              sel_getName(cmd), KSStringFromClass(self->isa));
  ks::raise(KSInvalidArgumentException, "*** -%s only defined for abstract class.  Define -[%@ %s]!", sel_getName(cmd),
            KSStringFromClass(self->isa), sel_getName(cmd));
}

BOOL defineAbstract(InformixColumn* self, SEL cmd, informix_cursor*, int32_t, int32_t) { abstractMessage(self, cmd); }
id fetchAbstract(InformixColumn* self, SEL cmd, int32_t, KSZone*) { abstractMessage(self, cmd); }

}  // namespace

KS_CLASS_DEFINITION(InformixColumn, KSObject);
KS_REGISTER_CLASS(InformixColumn,
                  {
                      ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                      ks::method<cleanUpBuffers>("cleanUpBuffers"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<columnLength>("columnLength"),
                      ks::method<canUseArrayFetching>("canUseArrayFetching"),
                      ks::method<defineAbstract>("defineWithCursor:selectPosition:rowCapacity:"),
                      ks::method<fetchAbstract>("fetchFromIndex:zone:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<columnClassForAttribute>("columnClassForAttribute:"),
                      ks::method<formatAttribute>("formatAttribute:"),
                  },
                  {
                      ks::ivar<&InformixColumn::_attributeName>("_attributeName"),
                      ks::ivar<&InformixColumn::_attribute>("_attribute"),
                      ks::ivar<&InformixColumn::_encoding>("_encoding"),
                      ks::ivar<&InformixColumn::_adaptorValueType>("_adaptorValueType"),
                      ks::ivar<&InformixColumn::_indicator>("_indicator"),
                      ks::ivar<&InformixColumn::_columnBuffer>("_columnBuffer"),
                      ks::ivar<&InformixColumn::_clientType>("_clientType"),
                      ks::ivar<&InformixColumn::_columnLength>("_columnLength"),
                  });
