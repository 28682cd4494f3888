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

}  // namespace ov
