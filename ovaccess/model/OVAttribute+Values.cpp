// The category Values of OVAttribute: the values that adaptors make from
// fetched column bytes and date parts, and the conversion of a value into
// the class of the attribute's adaptor value type. _valueClass only ever
// holds a class found by the value class name; a name that names no class
// keeps nothing, so each creation operation falls back to its own plain
// class and no factory is sent to a class that does not expect it.
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSStringEncoding.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/_OVAttributeValueClass.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;

// Read once: fetching asks for it with every column value.
KSStringEncoding defaultCStringEncoding() {
  static const KSStringEncoding encoding = _KSDefaultCStringEncoding();
  return encoding;
}

id factoryClass(Class cls) { return ks::classAsObject(cls); }

KSString* newString(const void* bytes, uint32_t length, KSStringEncoding encoding) {
  if (encoding == defaultCStringEncoding())
    return KSString::class_()->alloc()->initWithCString_length(static_cast<const char*>(bytes), length);
  return KSString::class_()->alloc()->initWithBytes_length_encoding(bytes, length, encoding);
}

id retained(id value) {
  if (value) ks::rootFace(value)->retain();
  return value;
}

// The factory's answer, retained; the argument made for it is released
// also when the factory raises, and the exception passes on unchanged.
id sendFactoryReleasing(Class cls, SEL factory, KSObject* argument) {
  id value = nil;
  KS_DURING
    value = ks::send<id>(factoryClass(cls), factory, argument);
  KS_HANDLER
    argument->release();
    localException->raise();
  KS_ENDHANDLER
  argument->release();
  return retained(value);
}

id newValueForBytes(OVAttribute* self, SEL, const void* bytes, uint32_t length) {
  Class cls = ov::keptValueClass(self);
  SEL factory = self->_valueFactoryMethod;
  if (!cls || cls == KSData::class_() || !factory) return KSData::class_()->alloc()->initWithBytes_length(bytes, length);
  switch (self->_argumentType) {
    case OVFactoryMethodArgumentIsKSData:
      return sendFactoryReleasing(cls, factory, KSData::class_()->alloc()->initWithBytes_length(bytes, length));
    case OVFactoryMethodArgumentIsBytes:
      return retained(ks::send<id>(factoryClass(cls), factory, bytes, length));
    default:
      // A string factory needs the encoding: the other creation operation.
      return nil;
  }
}

id newValueForBytesInEncoding(OVAttribute* self, SEL, const void* bytes, uint32_t length, KSStringEncoding encoding) {
  if (encoding == 0) encoding = defaultCStringEncoding();
  Class cls = ov::keptValueClass(self);
  SEL factory = self->_valueFactoryMethod;
  if (!cls || cls == KSString::class_() || !factory) return newString(bytes, length, encoding);
  switch (self->_argumentType) {
    case OVFactoryMethodArgumentIsKSString:
      return sendFactoryReleasing(cls, factory, newString(bytes, length, encoding));
    case OVFactoryMethodArgumentIsBytes:
      return retained(ks::send<id>(factoryClass(cls), factory, bytes, length));
    default:
      // A data factory is served by the operation without encoding.
      return nil;
  }
}

KSCalendarDate* newDate(OVAttribute* self, SEL, int32_t year, uint32_t month, uint32_t day, uint32_t hour,
                        uint32_t minute, uint32_t second, uint32_t millisecond, KSTimeZone* timeZone, KSZone* zone) {
  KSTimeZone* server = self->serverTimeZone();
  KSCalendarDate* date = KSCalendarDate::class_()->allocWithZone(zone)->initWithYear_month_day_hour_minute_second_timeZone(
      year, month, day, hour, minute, second, timeZone ? timeZone : server);
  if (timeZone) date->setTimeZone(server);
  date->setMilliseconds(static_cast<int>(millisecond));
  return date;
}

// Each adaptor value type's word in messages.
KSString* adaptorWord(OVAdaptorValueType type) {
  switch (type) {
    case OVAdaptorNumberType:
      return ks::str<"Number">();
    case OVAdaptorCharactersType:
      return ks::str<"Characters">();
    case OVAdaptorBytesType:
      return ks::str<"Bytes">();
    default:
      return ks::str<"Date">();
  }
}

id adaptorValue(OVAttribute* self, SEL _cmd, id value) {
  if (self->_adaptorValueConversionMethod && value)
    value = ks::send<id>(value, self->_adaptorValueConversionMethod);
  OVAdaptorValueType type = self->adaptorValueType();
  if (value && ks::rootFace(value)->isKindOfClass(ov::adaptorClass(type))) return value;
  id owner = self->_parent;
  ks::raise(KSInvalidArgumentException,
            "%@ -- %@ 0x%x: unable to convert value of class %@ for attribute  %@ in entity %@ to adaptor type "
            "OVAdaptor%@Type",
            KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self,
            value ? KSStringFromClass(ks::rootFace(value)->isa) : nullptr, self->_name,
            owner ? ks::send<KSString*>(owner, sel<"name">()) : nullptr, adaptorWord(type));
}

}  // namespace

// A name that names no class is looked up again on the next call: a bundle
// loaded meanwhile may define it. Fetching threads share the attribute and
// may fill the cache together; each finds the same class.
Class ov::keptValueClass(OVAttribute* self) {
  Class kept = __atomic_load_n(&self->_valueClass, __ATOMIC_RELAXED);
  if (kept || !self->_valueClassName) return kept;
  kept = KSClassFromString(self->_valueClassName);
  __atomic_store_n(&self->_valueClass, kept, __ATOMIC_RELAXED);
  return kept;
}

Class ov::adaptorClass(OVAdaptorValueType type) {
  switch (type) {
    case OVAdaptorNumberType:
      return KSNumber::class_();
    case OVAdaptorCharactersType:
      return KSString::class_();
    case OVAdaptorBytesType:
      return KSData::class_();
    default:
      return KSDate::class_();
  }
}

IMP ov::stockAdaptorValueConversion() { return reinterpret_cast<IMP>(&adaptorValue); }

bool ov::convertsAdaptorValuesAsOwn(Class cls) {
  return class_lookupMethod(cls, sel<"adaptorValueByConvertingAttributeValue:">()) ==
             reinterpret_cast<IMP>(adaptorValue) &&
         ov::isOwnAdaptorValueType(class_lookupMethod(cls, sel<"adaptorValueType">()));
}

KS_REGISTER_CATEGORY(OVAttribute, Values,
                     {
                         ks::method<newValueForBytes>("newValueForBytes:length:"),
                         ks::method<newValueForBytesInEncoding>("newValueForBytes:length:encoding:"),
                         ks::method<newDate>(
                             "newDateForYear:month:day:hour:minute:second:millisecond:timezone:zone:"),
                         ks::method<adaptorValue>("adaptorValueByConvertingAttributeValue:"),
                     });
