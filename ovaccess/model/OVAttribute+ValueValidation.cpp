// The category ValueValidation of OVAttribute: whether a value may be saved
// in the attribute's property, after converting it to the value class where
// it is not of it yet. Every refusal is answered as a validation exception,
// never raised; the value behind the pointer changes only when it is valid.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/_OVAttributeValueClass.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;

KSException* invalid(KSString* format, auto... args) {
  return KSException::class_()->validationExceptionWithFormat(format, args...);
}

bool isPrimaryKey(OVAttribute* self) {
  OVEntity* entity = self->entity();
  if (!entity) return false;
  KSArray* keys = entity->primaryKeyAttributes();
  return keys && keys->indexOfObjectIdenticalTo(self) != KSNotFound;
}

KSString* ownerName(OVAttribute* self) {
  id owner = self->_parent;
  return owner ? ks::send<KSString*>(owner, sel<"name">()) : nullptr;
}

// The value made of the text of value for the value class; nil when the
// class has no reading from text or the text does not read.
id converted(OVAttribute* self, Class cls, id value) {
  KSString* text = ks::rootFace(value)->description();
  if (cls == KSNumber::class_()) return KSNumber::class_()->__numberWithString_type(text, self->_valueType);
  if (cls == KSDecimalNumber::class_())
    return KSDecimalNumber::class_()->alloc()->initWithString(text)->autorelease();
  return value;
}

KSException* conversionFailed(OVAttribute* self, id value) {
  return invalid(ks::str<"Error encountered converting value of class %@ to type specified in attribute '%@' of entity "
                         "'%@'">(),
                 ks::classAsObject(ks::rootFace(value)->isa), self->_name, ownerName(self));
}

KSException* validateValue(OVAttribute* self, SEL, id* pointer) {
  id value = *pointer;
  if (!value || value == OVNull::class_()->null()) {
    if (self->allowsNull() || isPrimaryKey(self)) return nil;
    return invalid(ks::str<"The '%@' property is not allowed to be NULL">(), self->_name);
  }
  Class cls = ov::keptValueClass(self);
  if (!cls) return nil;
  if (!ks::rootFace(value)->isKindOfClass(cls)) {
    id made = nil;
    BOOL raised = NO;
    KS_DURING
      made = converted(self, cls, value);
    KS_HANDLER
      raised = YES;
    KS_ENDHANDLER
    if (raised || !made) return conversionFailed(self, value);
    value = made;
  }
  id forAdaptor = nil;
  BOOL raised = NO;
  KS_DURING
    forAdaptor = self->adaptorValueByConvertingAttributeValue(value);
  KS_HANDLER
    raised = YES;
  KS_ENDHANDLER
  if (raised) return conversionFailed(self, value);
  uint32_t width = self->_width;
  if (width) {
    KSObject* adaptor = ks::rootFace(forAdaptor);
    uint32_t length = 0;
    if (adaptor->isKindOfClass(KSString::class_()))
      length = ks::as<KSString>(forAdaptor)->length();
    else if (adaptor->isKindOfClass(KSData::class_()))
      length = ks::as<KSData>(forAdaptor)->length();
    if (length > width)
      return invalid(ks::str<"Value for attribute '%@' exceeds maximum length of %d characters">(), self->_name,
                     static_cast<int>(width));
  }
  *pointer = value;
  return nil;
}

}  // namespace

KS_REGISTER_CATEGORY(OVAttribute, ValueValidation, {ks::method<validateValue>("validateValue:")});
