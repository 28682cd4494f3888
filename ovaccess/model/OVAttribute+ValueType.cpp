// The kind of value an adaptor reads and writes for an attribute, from its
// value class compared exactly with the standard classes (a subclass of one
// is a custom class): custom classes travel as characters when their
// factory takes a string, else as bytes.
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/_OVAttributeValueClass.h"

namespace {

OVAdaptorValueType adaptorValueType(OVAttribute* self, SEL) {
  // Asked for every value a row binds: the class found for the name is
  // kept, as the value categories keep it.
  Class cls = self->_valueClassName ? ov::keptValueClass(self) : KSData::class_();
  if (cls) {
    if (cls == KSString::class_()) return OVAdaptorCharactersType;
    if (cls == KSNumber::class_() || cls == KSDecimalNumber::class_()) return OVAdaptorNumberType;
    if (cls == KSCalendarDate::class_()) return OVAdaptorDateType;
    if (cls == KSData::class_()) return OVAdaptorBytesType;
  }
  return self->_argumentType == OVFactoryMethodArgumentIsKSString ? OVAdaptorCharactersType : OVAdaptorBytesType;
}

}  // namespace

bool ov::isOwnAdaptorValueType(IMP imp) { return imp == reinterpret_cast<IMP>(adaptorValueType); }

KS_REGISTER_CATEGORY(OVAttribute, ValueType, {ks::method<adaptorValueType>("adaptorValueType")});
