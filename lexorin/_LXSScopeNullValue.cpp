// The scope null value. +initialize runs once, before any thread can ask
// for the instance, so the pointer needs no lock of its own.
#include "lexorin/_LXSScopeNullValue.h"

namespace {

id TheLXSScopeNullValue = nullptr;

void initialize(Class self, SEL) {
  if (self == &_LXSScopeNullValue::_obrt_class) TheLXSScopeNullValue = KSAllocateObject(self, 0, nullptr);
}

id null(Class, SEL) { return TheLXSScopeNullValue; }

}  // namespace

KS_CLASS_DEFINITION(_LXSScopeNullValue, KSObject);
KS_REGISTER_CLASS(_LXSScopeNullValue, {}, {ks::method<initialize>("initialize"), ks::method<null>("null")});
