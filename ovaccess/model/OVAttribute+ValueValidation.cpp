// The category ValueValidation of OVAttribute: whether a value may be saved
// in the attribute's property, after converting it to the value class where
// it is not of it yet. Every refusal is answered as a validation exception,
// never raised; the value behind the pointer changes only when it is valid.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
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
#include "runtime/obrt.h"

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

// Whether the attribute's class runs OVAttribute's own conversion for the
// adaptor: a save asks for every value of every row.
bool runsStockConversion(Class cls) {
  return class_lookupMethod(cls, sel<"adaptorValueByConvertingAttributeValue:">()) ==
         ov::stockAdaptorValueConversion();
}

bool inherits(Class cls, Class from) {
  for (; cls; cls = class_getSuperclass(cls))
    if (cls == from) return true;
  return false;
}

// Whether converting a value of the value class for the adaptor is known
// to answer the value itself without raising: the class runs the stock
// conversion, which, with no conversion method, answers a value of the
// adaptor value type's class unchanged. The adaptor value type is asked as
// the conversion would ask it, so its senders see no difference.
bool convertsToItself(OVAttribute* self, Class valueClass) {
  if (self->_adaptorValueConversionMethod || !runsStockConversion(self->isa)) return false;
  return inherits(valueClass, ov::adaptorClass(self->adaptorValueType()));
}

KSException* validateValue(OVAttribute* self, SEL, id* pointer) {
  id value = *pointer;
  if (!value || value == OVNull::class_()->null()) {
    if (self->allowsNull() || isPrimaryKey(self)) return nil;
    return invalid(ks::str<"The '%@' property is not allowed to be NULL">(), self->_name);
  }
  Class cls = ov::keptValueClass(self);
  if (!cls) return nil;
  bool ofClass = ks::rootFace(value)->isKindOfClass(cls);
  if (!ofClass) {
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
  id forAdaptor = value;
  if (!ofClass || !convertsToItself(self, cls)) {
    BOOL raised = NO;
    KS_DURING
      forAdaptor = self->adaptorValueByConvertingAttributeValue(value);
    KS_HANDLER
      raised = YES;
    KS_ENDHANDLER
    if (raised) return conversionFailed(self, value);
  }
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

bool ov::answersKindByLinks(Class cls) {
  return class_lookupMethod(cls, sel<"isKindOfClass:">()) ==
         class_lookupMethod(KSObject::class_(), sel<"isKindOfClass:">());
}

// The steps of validateValue: that a value of an already seen class would
// take are known; only the length, when the attribute has a width, depends
// on the value itself.
bool ov::validatesUnchanged(OVAttribute* self, id value, ValueCheck& check) {
  uint32_t generation = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  if (check.attributeClass != self->isa || check.generation != generation) {
    Class cls = self->isa;
    check.stock = class_lookupMethod(cls, sel<"validateValue:">()) == reinterpret_cast<IMP>(&validateValue) &&
                  convertsAdaptorValuesAsOwn(cls);
    check.null = OVNull::class_()->null();
    check.valueClass = nullptr;
    check.attributeClass = cls;
    check.generation = generation;
  }
  if (!check.stock || !value || value == check.null || self->_adaptorValueConversionMethod) return false;
  Class kept = ov::keptValueClass(self);
  if (!kept) return true;
  Class valueClass = value->isa;
  bool named = self->_valueClassName != nullptr;
  if (valueClass != check.valueClass || kept != check.keptClass || named != check.named ||
      self->_argumentType != check.argumentType) {
    check.valueClass = nullptr;
    // As validateValue: asks: the value is of the value class, which is of
    // the class the adaptor value type wants.
    if (!ov::answersKindByLinks(valueClass) || !inherits(valueClass, kept)) return false;
    if (!inherits(kept, ov::adaptorClass(self->adaptorValueType()))) return false;
    check.lengthKind = inherits(valueClass, KSString::class_()) ? 1 : inherits(valueClass, KSData::class_()) ? 2 : 0;
    check.valueClass = valueClass;
    check.keptClass = kept;
    check.named = named;
    check.argumentType = self->_argumentType;
  }
  uint32_t width = self->_width;
  if (!width || !check.lengthKind) return true;
  // The value's class was found to be a string's or data's just above.
  uint32_t length = check.lengthKind == 1 ? ks::asUnchecked<KSString>(value)->length()
                                          : ks::asUnchecked<KSData>(value)->length();
  return length <= width;
}

KS_REGISTER_CATEGORY(OVAttribute, ValueValidation, {ks::method<validateValue>("validateValue:")});
