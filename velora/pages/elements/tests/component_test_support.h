// A compiled class standing in for a component in the element and
// association tests: key-value coding reaches its instance variables, an
// action method and a validator; the bindings its parent would have given
// it are a dictionary; and it records the last validation failure handed
// to it instead of raising it.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSException;
struct KSMutableDictionary;
struct KSNumber;
struct KSString;
struct VLContext;

struct VLBindingsTestComponent : KSObject {
  KS_CLASS_FACE(VLBindingsTestComponent)

  KSString* _name;
  KSMutableDictionary* _parentBindings;  // what valueForBinding: answers, and setValue:forBinding: changes
  KSString* title;
  KSNumber* age;                         // validateAge: refuses a negative number
  id item;
  int saves;                             // how often the action method save ran
  BOOL _requiresVLF35;
  KSException* _failedException;         // the last validationFailedWithException:value:keyPath:
  id _failedValue;
  KSString* _failedKeyPath;
};

namespace vltest {

// An autoreleased component named name, without parent bindings until
// setParentBinding gives one.
VLBindingsTestComponent* component(const char* name);
void setParentBinding(VLBindingsTestComponent* component, const char* binding, id value);
id parentBinding(VLBindingsTestComponent* component, const char* binding);

// An autoreleased context without a request whose current component is component.
VLContext* contextIn(VLBindingsTestComponent* component);

}  // namespace vltest
