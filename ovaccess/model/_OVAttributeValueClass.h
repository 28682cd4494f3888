// The value class an attribute's values are made and checked with, shared
// by the value categories of OVAttribute: the class named by the value
// class name, kept in _valueClass once found; nil while the name names no
// loaded class, so nothing is kept for such a name. Also what an adaptor
// needs to know that an attribute converts its values as these categories do.
#pragma once

#include "ovaccess/model/OVAttribute.h"
#include "runtime/obrt_types.h"


namespace ov {

Class keptValueClass(OVAttribute* attribute);

// The class a value of an adaptor value type must be of.
Class adaptorClass(OVAdaptorValueType type);

// OVAttribute's own adaptorValueByConvertingAttributeValue:, so that the
// validation can tell a class that still runs it from one that overrides it.
IMP stockAdaptorValueConversion();

// Whether imp is OVAttribute+ValueType's own adaptorValueType.
bool isOwnAdaptorValueType(IMP imp);

// Whether attributes of cls convert a value for the adaptor as this library
// does: adaptorValueByConvertingAttributeValue: and adaptorValueType are
// OVAttribute+Values' and OVAttribute+ValueType's own. Such an attribute
// without a conversion method, whose value class is found, answers a value
// of a given class the same way for as long as neither it nor the
// runtime's dispatch changes: a caller converting many values may keep
// what it answered.
bool convertsAdaptorValuesAsOwn(Class cls);

// Whether objects of cls answer isKindOfClass: as the root class does, by
// their class's place among the classes alone, so that a class found to be
// of a value class stays so for every value of it.
bool answersKindByLinks(Class cls);

// What validatesUnchanged learnt about one attribute, kept by a caller that
// validates many values of it (one per key of an entity, per thread). Starts
// zeroed; it checks itself against the attribute and the runtime's dispatch.
struct ValueCheck {
  Class attributeClass;
  uint32_t generation;
  bool stock;           // attributeClass validates and converts as this library does
  id null;              // the null object, which the full validation looks at
  Class valueClass;     // the class of the last value found to pass, or nil
  Class keptClass;      // the value class it passed for, with the two fields
  bool named;           // below that the adaptor value type depends on
  OVFactoryMethodArgumentType argumentType;
  uint8_t lengthKind;   // 0: no length to check, 1: a string's, 2: data's
};

// Whether the attribute's validateValue: is known to answer nil for value
// and leave it as it is, found without sending it: the attribute's class
// runs this library's validateValue:, conversion and adaptorValueType, the
// attribute has no conversion method, value is neither nil nor the null
// object, and it is of the value class and the adaptor's class by a stock
// isKindOfClass:; a string or data is still sent length when the attribute
// has a width. False means only that the full validation must be asked.
bool validatesUnchanged(OVAttribute* attribute, id value, ValueCheck& check);

}  // namespace ov
